#pragma once

// How the download manager works; stored under "download_max_concurrent_chunks".
struct DownloadSettings {
    static constexpr int kMinimumChunks = 1;
    static constexpr int kMaximumChunks = 10;
    static constexpr int kDefaultChunks = 3;

    // Segments fetched at once across all downloads.
    int maxConcurrentChunks = kDefaultChunks;

    bool operator==(const DownloadSettings&) const = default;
};
