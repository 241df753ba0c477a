/*
 * Decides whether a whisper model file can be handed to the library, and whether it is still the
 * file that was installed, without reading the weights' values in the usual case. The structural
 * check walks the file once from front to back and compares each tensor with a table built from
 * the file's own header. The install record is a small JSON file beside the model, holding its
 * size, SHA-256 and identity on disk. The overloads taking a path open the file through openModel,
 * call the overload taking a descriptor and close it again. Both checks return nullopt for
 * acceptance or a message for the user.
 */
#include "ai/ondevice/WhisperModelFile.h"

#include "platform/StoredFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ggml's tensor types that the accepted files use.
constexpr int kF32 = 0;
constexpr int kF16 = 1;
// Tensor types are numbered apart from the header's file types: a file of type 2008 carries
// tensors of type 6.
constexpr int kQ5_0 = 6;
// The header's weight type: f16, or q5_0 at ggml's quantisation version 2 (type 8 + 2 * 1000).
constexpr qint32 kFileF16 = 1;
constexpr qint32 kFileQ5_0 = 2008;

struct TensorShape {
    // Unused dimensions stay 1, so the product of all four is the element count and shapes of any
    // rank compare directly: {3, 80, 384} is held as {3, 80, 384, 1}.
    std::array<qint64, 4> ne{1, 1, 1, 1};
    int type = kF32;  // kF16 marks a weight: stored as the file's weight type when it is 2-D
    // Read only from the expected table, where it separates the 2-D weights from the 3-D
    // convolutions.
    int dims = 1;
};

using TensorMap = std::map<std::string, TensorShape>;

// Takes at most four sizes, the capacity of `ne`, with the row length first as ggml stores them.
TensorShape shape(std::initializer_list<qint64> ne, int type)
{
    TensorShape t;
    int i = 0;
    for (qint64 n : ne)
        t.ne[i++] = n;
    t.type = type;
    t.dims = i;
    return t;
}

// `p` must end with a dot. There is no key.bias entry, so a file that carries one is refused as
// having an unexpected tensor.
void addAttention(TensorMap& map, const std::string& p, qint64 s)
{
    map[p + "query.weight"] = shape({s, s}, 1);
    map[p + "query.bias"] = shape({s}, 0);
    map[p + "key.weight"] = shape({s, s}, 1);
    map[p + "value.weight"] = shape({s, s}, 1);
    map[p + "value.bias"] = shape({s}, 0);
    map[p + "out.weight"] = shape({s, s}, 1);
    map[p + "out.bias"] = shape({s}, 0);
}

// Adds 15 tensors for an encoder block, and 24 for a decoder block, where `cross` brings a second
// norm and attention.
void addBlock(TensorMap& map, const std::string& p, qint64 s, bool cross)
{
    map[p + "attn_ln.weight"] = shape({s}, 0);
    map[p + "attn_ln.bias"] = shape({s}, 0);
    addAttention(map, p + "attn.", s);
    map[p + "mlp_ln.weight"] = shape({s}, 0);
    map[p + "mlp_ln.bias"] = shape({s}, 0);
    map[p + "mlp.0.weight"] = shape({s, 4 * s}, 1);
    map[p + "mlp.0.bias"] = shape({4 * s}, 0);
    map[p + "mlp.2.weight"] = shape({4 * s, s}, 1);
    map[p + "mlp.2.bias"] = shape({s}, 0);
    if (cross) {
        map[p + "cross_attn_ln.weight"] = shape({s}, 0);
        map[p + "cross_attn_ln.bias"] = shape({s}, 0);
        addAttention(map, p + "cross_attn.", s);
    }
}

// Sequential reader that refuses to go past the size the file had when the reader was made.
class Reader {
public:
    explicit Reader(QFile& file) : m_file(file), m_size(file.size()) {}
    bool int32(qint32& value)
    {
        char bytes[4];
        if (m_file.read(bytes, 4) != 4)
            return false;
        // Assembled as little-endian whatever the host's order: bytes 6c 6d 67 67 give 0x67676d6c.
        // The quint8 casts stop a byte of 0x80 or more from being sign-extended over the higher
        // bits.
        value = qint32(quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 | quint32(quint8(bytes[2])) << 16
                       | quint32(quint8(bytes[3])) << 24);
        return true;
    }
    bool skip(qint64 count)
    {
        // The bound is tested here because QFile can seek beyond the end of a file without an
        // error, which would hide a truncated file.
        if (count < 0 || remaining() < count)
            return false;
        return m_file.seek(m_file.pos() + count);
    }
    // Returns an empty array when the file is too short, so the caller has to compare the size it
    // got.
    QByteArray bytes(qint64 count)
    {
        if (count < 0 || remaining() < count)
            return {};
        return m_file.read(count);
    }
    qint64 remaining() const { return m_size - m_file.pos(); }

private:
    QFile& m_file;
    qint64 m_size;
};

QString damaged(const QString& why)
{
    return QStringLiteral("모델 파일이 손상되었습니다 (") + why + u')';
}

// Bounds what checkManifest reads into memory.
constexpr qint64 kMaxManifestBytes = 64 * 1024;

// What identifies the installed bytes without reading them: inode, size and modification time
// (in nanoseconds, as two numbers: one would lose digits in a JSON double).
struct FileIdentity {
    // Text, because a 64-bit inode number may exceed 2^53, above which a JSON double no longer
    // holds every integer.
    QString inode;
    qint64 size = -1;
    qint64 mtimeSeconds = -1;
    // Joined into one number, 1,700,000,000 seconds would be about 1.7e18 nanoseconds, far past
    // 2^53 (about 9.0e15); each part alone is exact.
    qint64 mtimeNanoseconds = -1;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& info)
{
    return {QString::number(quint64(info.st_ino)), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
            qint64(info.st_mtim.tv_nsec)};
}

// A missing size or nanoseconds field reads as -1, which no regular file has, so an incomplete
// identity does not match.
FileIdentity identityIn(const QJsonObject& record)
{
    return {record.value(QStringLiteral("inode")).toString(), qint64(record.value(QStringLiteral("size")).toDouble(-1)),
            qint64(record.value(QStringLiteral("mtime")).toDouble(-1)),
            qint64(record.value(QStringLiteral("mtimeNanoseconds")).toDouble(-1))};
}

// Adds all of the identity but the size, which writeManifest has already put into the record.
// False if the path is not a regular file.
bool addIdentity(QJsonObject& record, const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const FileIdentity identity = identityOf(info);
    record.insert(QStringLiteral("inode"), identity.inode);
    record.insert(QStringLiteral("mtime"), double(identity.mtimeSeconds));
    record.insert(QStringLiteral("mtimeNanoseconds"), double(identity.mtimeNanoseconds));
    return true;
}

}  // namespace

namespace WhisperModelFile {

QString fileName(const QString& variant)
{
    return QStringLiteral("ggml-") + variant + QStringLiteral(".bin");
}

// Returns a descriptor the caller must close, or -1 with `problem` filled in when it is not null.
int openModel(const QString& path, QString* problem)
{
    const QByteArray name = QFile::encodeName(path);
    // Without blocking: a FIFO or a device at the model's name would wait for ever.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    // The type is asked of the open descriptor, not of the path, so the answer concerns the very
    // file that will be read.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        if (problem)
            *problem = QStringLiteral("모델 파일을 열 수 없습니다: ") + path;
        return -1;
    }
    // Reads of a regular file never block; clear the flag for the library's sake all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<QString> check(const QString& path)
{
    QString problem;
    const int fd = openModel(path, &problem);
    if (fd < 0)
        return problem;
    std::optional<QString> result = check(fd);
    ::close(fd);
    return result;
}

// Borrows `fd`: it stays open afterwards, but its offset has moved, so whoever reads it next must
// rewind.
std::optional<QString> check(int fd)
{
    QFile file;
    if (::lseek(fd, 0, SEEK_SET) != 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return QStringLiteral("모델 파일을 읽을 수 없습니다");
    Reader in(file);

    qint32 magic = 0;
    if (!in.int32(magic) || quint32(magic) != 0x67676d6cu)
        return damaged(QStringLiteral("magic"));

    // The order is the order of the values in the file; each name is the index of its value in
    // `h`.
    enum { nVocab, nAudioCtx, nAudioState, nAudioHead, nAudioLayer, nTextCtx, nTextState, nTextHead, nTextLayer, nMels, fType };
    std::array<qint32, 11> h{};
    for (qint32& v : h) {
        if (!in.int32(v))
            return damaged(QStringLiteral("header"));
    }
    const auto within = [](qint32 v, qint32 lo, qint32 hi) { return v >= lo && v <= hi; };
    // The library derives its special tokens from n_vocab; other values decode out of bounds.
    const bool vocabOk = h[nVocab] == 51864 || h[nVocab] == 51865 || h[nVocab] == 51866;
    // The head counts are tested before the remainders, so neither division can be by zero. Equal
    // text and audio state sizes let the single width `s` below serve encoder and decoder alike.
    if (!vocabOk || !within(h[nAudioCtx], 1, 1 << 16) || !within(h[nAudioState], 1, 1 << 14)
        || !within(h[nAudioHead], 1, 256) || !within(h[nAudioLayer], 1, 256) || !within(h[nTextCtx], 16, 1 << 16)
        || h[nTextState] != h[nAudioState] || !within(h[nTextHead], 1, 256) || !within(h[nTextLayer], 1, 256)
        || !within(h[nMels], 1, 1024) || h[nAudioState] % h[nAudioHead] != 0 || h[nTextState] % h[nTextHead] != 0)
        return damaged(QStringLiteral("header values"));
    if (h[fType] != kFileF16 && h[fType] != kFileQ5_0)
        return damaged(QStringLiteral("unsupported weight type %1").arg(h[fType]));
    const int weightType = h[fType] == kFileQ5_0 ? kQ5_0 : kF16;

    qint32 filterMels = 0, filterFft = 0;
    // The filter values are stepped over as 4-byte numbers: 80 mels take 80 * 201 * 4 = 64,320
    // bytes.
    if (!in.int32(filterMels) || !in.int32(filterFft) || filterMels != h[nMels] || filterFft != 201
        || !in.skip(qint64(filterMels) * filterFft * 4))
        return damaged(QStringLiteral("mel filters"));

    qint32 vocabCount = 0;
    // The file may list fewer tokens than n_vocab, but not more.
    if (!in.int32(vocabCount) || !within(vocabCount, 0, h[nVocab]))
        return damaged(QStringLiteral("vocabulary"));
    for (qint32 i = 0; i < vocabCount; ++i) {
        qint32 length = 0;
        if (!in.int32(length) || !within(length, 0, 4096) || !in.skip(length))
            return damaged(QStringLiteral("vocabulary"));
    }

    const qint64 s = h[nAudioState];
    // Every tensor the header calls for. With 6 encoder and 6 decoder layers that is 7 + 6 * 15 +
    // 4 + 6 * 24 = 245 entries.
    TensorMap expected;
    expected["encoder.positional_embedding"] = shape({s, h[nAudioCtx]}, 0);
    expected["encoder.conv1.weight"] = shape({3, h[nMels], s}, 1);
    // Two-dimensional but of type 0, so it stays f32 in quantised files too.
    expected["encoder.conv1.bias"] = shape({1, s}, 0);
    expected["encoder.conv2.weight"] = shape({3, s, s}, 1);
    expected["encoder.conv2.bias"] = shape({1, s}, 0);
    expected["encoder.ln_post.weight"] = shape({s}, 0);
    expected["encoder.ln_post.bias"] = shape({s}, 0);
    for (int i = 0; i < h[nAudioLayer]; ++i)
        addBlock(expected, "encoder.blocks." + std::to_string(i) + ".", s, false);
    expected["decoder.positional_embedding"] = shape({s, h[nTextCtx]}, 0);
    expected["decoder.token_embedding.weight"] = shape({s, h[nVocab]}, 1);
    expected["decoder.ln.weight"] = shape({s}, 0);
    expected["decoder.ln.bias"] = shape({s}, 0);
    for (int i = 0; i < h[nTextLayer]; ++i)
        addBlock(expected, "decoder.blocks." + std::to_string(i) + ".", s, true);

    // Tensors may come in any order. Bytes left after the last one are taken for another tensor
    // header and so fail the check.
    while (in.remaining() > 0) {
        qint32 dims = 0, nameLength = 0, type = 0;
        if (!in.int32(dims) || !in.int32(nameLength) || !in.int32(type) || !within(dims, 1, 4)
            || !within(nameLength, 1, 256))
            return damaged(QStringLiteral("tensor header"));
        TensorShape found;
        found.type = type;
        for (int d = 0; d < dims; ++d) {
            qint32 n = 0;
            if (!in.int32(n) || n < 1)
                return damaged(QStringLiteral("tensor header"));
            found.ne[d] = n;
        }
        const QByteArray name = in.bytes(nameLength);
        if (name.size() != nameLength)
            return damaged(QStringLiteral("tensor header"));
        // Found entries are erased below, so a second tensor of the same name also ends up here as
        // unexpected.
        const auto it = expected.find(name.toStdString());
        if (it == expected.end())
            return damaged(QStringLiteral("unexpected tensor ") + QString::fromUtf8(name));
        // Quantised files keep the 3-D convolution weights in f16 (the library reads them so).
        const int expectedType = it->second.type == kF16 && it->second.dims == 2 ? weightType : it->second.type;
        // Must come before the multiplication: the sizes read from the file could overflow 64
        // bits, while those that equal the expected shape are bounded by the header ranges.
        if (it->second.ne != found.ne || expectedType != found.type)
            return damaged(QStringLiteral("tensor shape ") + QString::fromUtf8(name));
        const qint64 elements = found.ne[0] * found.ne[1] * found.ne[2] * found.ne[3];
        // A q5_0 row is made of whole blocks of 32 values: a row of 384 is 12 blocks.
        if (type == kQ5_0 && found.ne[0] % 32 != 0)
            return damaged(QStringLiteral("tensor shape ") + QString::fromUtf8(name));
        // q5_0 packs 32 values into 22 bytes.
        const qint64 bytes = type == kQ5_0 ? elements / 32 * 22 : elements * (type == kF32 ? 4 : 2);
        // Only the room for the values is checked. A q5_0 tensor of 384 x 1536 has 589,824 values
        // and needs 589,824 / 32 * 22 = 405,504 bytes.
        if (!in.skip(bytes))
            return damaged(QStringLiteral("file is shorter than its tensors"));
        expected.erase(it);
    }
    // What was never erased is missing; the message names the first in the map's alphabetical
    // order.
    if (!expected.empty())
        return damaged(QStringLiteral("missing tensor ") + QString::fromStdString(expected.begin()->first));
    return std::nullopt;
}

// The model must already exist in `folder`, since its identity is read from disk. Renaming the
// folder within a file system keeps inode and modification time, so the record survives that; a
// copy gets another inode and no longer matches. `sha256Hex` must be lower case, as checkManifest
// compares it with toHex().
bool writeManifest(const QString& folder, const QString& file, qint64 size, const QByteArray& sha256Hex)
{
    QJsonObject record{{QStringLiteral("file"), file},
                       {QStringLiteral("size"), size},
                       {QStringLiteral("sha256"), QString::fromLatin1(sha256Hex)}};
    if (!addIdentity(record, QDir(folder).filePath(file)))
        return false;
    return StoredFile::replace(QDir(folder).filePath(manifestName), QJsonDocument(record).toJson());
}

std::optional<QString> checkManifest(const QString& folder, const QString& file)
{
    QString problem;
    const int fd = openModel(QDir(folder).filePath(file), &problem);
    if (fd < 0)
        return problem;
    std::optional<QString> result = checkManifest(folder, file, fd);
    ::close(fd);
    return result;
}

// `fd` must be open on `file` of `folder`. A nullopt means that no record contradicts the file,
// which includes having no record at all.
std::optional<QString> checkManifest(const QString& folder, const QString& file, int fd)
{
    QFile manifest(QDir(folder).filePath(manifestName));
    if (!manifest.exists())
        return std::nullopt;
    if (!manifest.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("install record"));
    const QJsonObject record = QJsonDocument::fromJson(manifest.read(kMaxManifestBytes)).object();
    if (record.value(QStringLiteral("file")).toString() != file)
        return std::nullopt;  // the record is about another file of the folder
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return QStringLiteral("모델 파일을 열 수 없습니다: ") + QDir(folder).filePath(file);
    // Applies to records with and without an identity, and spares hashing a file of the wrong
    // length.
    if (qint64(info.st_size) != qint64(record.value(QStringLiteral("size")).toDouble(-1)))
        return damaged(QStringLiteral("size differs from the installed file"));
    if (record.contains(QStringLiteral("inode"))) {
        // The file was hashed when it was installed; the same inode, size and time of change
        // mean the same bytes, without reading them all again at every load.
        if (identityOf(info) != identityIn(record))
            return damaged(QStringLiteral("the file changed after it was installed"));
        return std::nullopt;
    }
    // A record written before identities were kept: hash once, then remember the identity.
    QFile model;
    // The hash covers what follows the current offset, and an earlier check may have moved it,
    // hence the rewind.
    if (::lseek(fd, 0, SEEK_SET) != 0 || !model.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return QStringLiteral("모델 파일을 열 수 없습니다: ") + QDir(folder).filePath(file);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray sha = record.value(QStringLiteral("sha256")).toString().toLatin1();
    if (!hash.addData(&model) || hash.result().toHex() != sha)
        return damaged(QStringLiteral("checksum differs from the installed file"));
    // The result is not needed: if the record cannot be written, the next load merely hashes the
    // file again.
    writeManifest(folder, file, qint64(info.st_size), sha);
    return std::nullopt;
}

}  // namespace WhisperModelFile
