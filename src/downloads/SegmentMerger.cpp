#include "downloads/SegmentMerger.h"

#include "platform/Crypto.h"

#include <QFile>
#include <QFileInfo>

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

    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces.at(i);
        QFile input(piece.filePath);
        if (QFileInfo(piece.filePath).size() != piece.expectedBytes || !input.open(QIODevice::ReadOnly))
            return fail(Failure{Failure::Kind::missingPiece, i, {}});
        QByteArray data = input.readAll();
        if (data.size() != piece.expectedBytes)
            return fail(Failure{Failure::Kind::missingPiece, i, {}});
        if (piece.key) {
            auto plain = Crypto::aes128CbcDecrypt(data, *piece.key, piece.iv);
            if (!plain)
                return fail(Failure{Failure::Kind::decryptionFailed, i, {}});
            if (!isTransportStream(*plain))
                return fail(Failure{Failure::Kind::notTransportStream, i, {}});
            data = std::move(*plain);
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
