#pragma once

#include "downloads/DownloadVariantChooser.h"

#include <functional>

class QWidget;

// The downloads window's answer to a master playlist: the quality sheet, window-modal on the
// window that `parentWindow` names when asked (none: a window of its own).
class DownloadQualityPrompt : public DownloadVariantChooser {
public:
    explicit DownloadQualityPrompt(std::function<QWidget*()> parentWindow = {});
    QCoro::Task<std::optional<StreamVariant>> chooseVariant(const DownloadItem& item,
                                                            const QList<StreamVariant>& variants) override;
    QCoro::Task<std::optional<StreamVariant>> chooseVariant(const DownloadItem& item, const QList<StreamVariant>& variants,
                                                            const QList<MediaRendition>& renditions) override;

private:
    std::function<QWidget*()> m_parentWindow;
};
