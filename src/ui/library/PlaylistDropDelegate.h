#pragma once

class PlayerViewModel;
class QMimeData;

// The drop rules of the playlist sidebar: only drags that carry at least one local file are
// accepted (text, web links and pictures as data are refused), and the accepted files go to the
// player model, which queues them.
class PlaylistDropDelegate {
public:
    explicit PlaylistDropDelegate(PlayerViewModel* vm) : m_vm(vm) {}

    static bool validateDrop(const QMimeData* data);
    // Hands the drop to the player model; false when it carried no local file.
    bool performDrop(const QMimeData* data) const;

private:
    PlayerViewModel* m_vm;
};
