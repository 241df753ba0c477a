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

namespace {

struct TensorShape {
    std::array<qint64, 4> ne{1, 1, 1, 1};
    int type = 0;  // 0 f32, 1 f16
};

using TensorMap = std::map<std::string, TensorShape>;

TensorShape shape(std::initializer_list<qint64> ne, int type)
{
    TensorShape t;
    int i = 0;
    for (qint64 n : ne)
        t.ne[i++] = n;
    t.type = type;
    return t;
}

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

class Reader {
public:
    explicit Reader(QFile& file) : m_file(file), m_size(file.size()) {}
    bool int32(qint32& value)
    {
        char bytes[4];
        if (m_file.read(bytes, 4) != 4)
            return false;
        value = qint32(quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 | quint32(quint8(bytes[2])) << 16
                       | quint32(quint8(bytes[3])) << 24);
        return true;
    }
    bool skip(qint64 count)
    {
        if (count < 0 || remaining() < count)
            return false;
        return m_file.seek(m_file.pos() + count);
    }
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

}  // namespace

namespace WhisperModelFile {

QString fileName(const QString& variant)
{
    return QStringLiteral("ggml-") + variant + QStringLiteral(".bin");
}

std::optional<QString> check(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("모델 파일을 열 수 없습니다: ") + path;
    Reader in(file);

    qint32 magic = 0;
    if (!in.int32(magic) || quint32(magic) != 0x67676d6cu)
        return damaged(QStringLiteral("magic"));

    enum { nVocab, nAudioCtx, nAudioState, nAudioHead, nAudioLayer, nTextCtx, nTextState, nTextHead, nTextLayer, nMels, fType };
    std::array<qint32, 11> h{};
    for (qint32& v : h) {
        if (!in.int32(v))
            return damaged(QStringLiteral("header"));
    }
    const auto within = [](qint32 v, qint32 lo, qint32 hi) { return v >= lo && v <= hi; };
    // The library derives its special tokens from n_vocab; other values decode out of bounds.
    const bool vocabOk = h[nVocab] == 51864 || h[nVocab] == 51865 || h[nVocab] == 51866;
    if (!vocabOk || !within(h[nAudioCtx], 1, 1 << 16) || !within(h[nAudioState], 1, 1 << 14)
        || !within(h[nAudioHead], 1, 256) || !within(h[nAudioLayer], 1, 256) || !within(h[nTextCtx], 16, 1 << 16)
        || h[nTextState] != h[nAudioState] || !within(h[nTextHead], 1, 256) || !within(h[nTextLayer], 1, 256)
        || !within(h[nMels], 1, 1024) || h[nAudioState] % h[nAudioHead] != 0 || h[nTextState] % h[nTextHead] != 0)
        return damaged(QStringLiteral("header values"));
    if (h[fType] != 1)
        return damaged(QStringLiteral("unsupported weight type %1").arg(h[fType]));

    qint32 filterMels = 0, filterFft = 0;
    if (!in.int32(filterMels) || !in.int32(filterFft) || filterMels != h[nMels] || filterFft != 201
        || !in.skip(qint64(filterMels) * filterFft * 4))
        return damaged(QStringLiteral("mel filters"));

    qint32 vocabCount = 0;
    if (!in.int32(vocabCount) || !within(vocabCount, 0, h[nVocab]))
        return damaged(QStringLiteral("vocabulary"));
    for (qint32 i = 0; i < vocabCount; ++i) {
        qint32 length = 0;
        if (!in.int32(length) || !within(length, 0, 4096) || !in.skip(length))
            return damaged(QStringLiteral("vocabulary"));
    }

    const qint64 s = h[nAudioState];
    TensorMap expected;
    expected["encoder.positional_embedding"] = shape({s, h[nAudioCtx]}, 0);
    expected["encoder.conv1.weight"] = shape({3, h[nMels], s}, 1);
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
        const auto it = expected.find(name.toStdString());
        if (it == expected.end())
            return damaged(QStringLiteral("unexpected tensor ") + QString::fromUtf8(name));
        if (it->second.ne != found.ne || it->second.type != found.type)
            return damaged(QStringLiteral("tensor shape ") + QString::fromUtf8(name));
        const qint64 bytes = found.ne[0] * found.ne[1] * found.ne[2] * found.ne[3] * (type == 0 ? 4 : 2);
        if (!in.skip(bytes))
            return damaged(QStringLiteral("file is shorter than its tensors"));
        expected.erase(it);
    }
    if (!expected.empty())
        return damaged(QStringLiteral("missing tensor ") + QString::fromStdString(expected.begin()->first));
    return std::nullopt;
}

bool writeManifest(const QString& folder, const QString& file, qint64 size, const QByteArray& sha256Hex)
{
    const QJsonObject record{{QStringLiteral("file"), file},
                             {QStringLiteral("size"), size},
                             {QStringLiteral("sha256"), QString::fromLatin1(sha256Hex)}};
    return StoredFile::replace(QDir(folder).filePath(manifestName), QJsonDocument(record).toJson());
}

std::optional<QString> checkManifest(const QString& folder, const QString& file)
{
    QFile manifest(QDir(folder).filePath(manifestName));
    if (!manifest.exists())
        return std::nullopt;
    if (!manifest.open(QIODevice::ReadOnly))
        return damaged(QStringLiteral("install record"));
    const QJsonObject record = QJsonDocument::fromJson(manifest.readAll()).object();
    if (record.value(QStringLiteral("file")).toString() != file)
        return std::nullopt;  // the record is about another file of the folder
    QFile model(QDir(folder).filePath(file));
    if (!model.open(QIODevice::ReadOnly))
        return QStringLiteral("모델 파일을 열 수 없습니다: ") + model.fileName();
    if (model.size() != qint64(record.value(QStringLiteral("size")).toDouble(-1)))
        return damaged(QStringLiteral("size differs from the installed file"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&model) || hash.result().toHex() != record.value(QStringLiteral("sha256")).toString().toLatin1())
        return damaged(QStringLiteral("checksum differs from the installed file"));
    return std::nullopt;
}

}  // namespace WhisperModelFile
