#include "downloads/SegmentMerger.h"

#include "platform/Crypto.h"

#include <QFile>

namespace SegmentMerger {

namespace {

constexpr qsizetype kPacketSize = 188;

}  // namespace

bool isTransportStream(const QByteArray& data)
{
    if (data.isEmpty() || data.size() % kPacketSize != 0)
        return false;
    const char* bytes = data.constData();
    for (qsizetype offset = 0; offset < data.size(); offset += kPacketSize) {
        if (static_cast<unsigned char>(bytes[offset]) != 0x47)
            return false;
    }
    return true;
}

Outcome merge(const QList<Piece>& pieces, const QString& outputPath)
{
    Outcome outcome;
    QFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        outcome.failure = Failure{Failure::Kind::writeFailed, -1, output.errorString()};
        return outcome;
    }
    const auto fail = [&](Failure failure) {
        output.close();
        QFile::remove(outputPath);
        outcome.failure = std::move(failure);
        outcome.bytesWritten = 0;
        return outcome;
    };

    // One buffer for every piece: no allocation (and no fresh pages) per segment.
    QByteArray data;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces.at(i);
        QFile input(piece.filePath);
        if (!input.open(QIODevice::ReadOnly) || input.size() != piece.expectedBytes)
            return fail(Failure{Failure::Kind::missingPiece, i, {}});
        if (data.capacity() < piece.expectedBytes)
            data.reserve(piece.expectedBytes);
        data.resize(piece.expectedBytes);
        if (input.read(data.data(), piece.expectedBytes) != piece.expectedBytes)
            return fail(Failure{Failure::Kind::missingPiece, i, {}});
        if (piece.key) {
            if (!Crypto::aes128CbcDecryptInPlace(data, *piece.key, piece.iv))
                return fail(Failure{Failure::Kind::decryptionFailed, i, {}});
            if (!isTransportStream(data))
                return fail(Failure{Failure::Kind::notTransportStream, i, {}});
        } else if (!data.isEmpty() && static_cast<unsigned char>(data.at(0)) == 0x47 && !isTransportStream(data)) {
            return fail(Failure{Failure::Kind::notTransportStream, i, {}});
        }
        if (output.write(data) != data.size())
            return fail(Failure{Failure::Kind::writeFailed, i, output.errorString()});
        outcome.bytesWritten += data.size();
    }
    if (!output.flush()) 
        return fail(Failure{Failure::Kind::writeFailed, -1, output.errorString()});
    output.close();
    if (output.error() != QFileDevice::NoError)
        return fail(Failure{Failure::Kind::writeFailed, -1, output.errorString()});
    return outcome;
}

}  // namespace SegmentMerger
