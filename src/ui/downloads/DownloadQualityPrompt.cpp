#include "ui/downloads/DownloadQualityPrompt.h"

#include "ui/downloads/DownloadQualitySheet.h"

#include <QCoreApplication>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace {

// Waits for the sheet's answer. The choice is read from a direct connection, while the sheet
// still exists, and the waiting coroutine resumed on a later turn of the event loop, never inside
// the sheet's own signal or destructor, and exactly once.
struct SheetAnswer {
    QPointer<DownloadQualitySheet> sheet;
    std::shared_ptr<std::optional<StreamVariant>> choice = std::make_shared<std::optional<StreamVariant>>();

    bool await_ready() const noexcept { return !sheet; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto answered = std::make_shared<bool>(false);
        auto choice = this->choice;
        DownloadQualitySheet* dialog = sheet.data();
        QObject::connect(dialog, &QDialog::finished, dialog, [answered, choice, waiter, dialog](int code) {
            if (*answered)
                return;
            *answered = true;
            if (code == QDialog::Accepted)
                *choice = dialog->selectedVariant();
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }, Qt::DirectConnection);
    }
    std::optional<StreamVariant> await_resume() const noexcept { return *choice; }
};

}  // namespace

DownloadQualityPrompt::DownloadQualityPrompt(std::function<QWidget*()> parentWindow)
    : m_parentWindow(std::move(parentWindow))
{
}

QCoro::Task<std::optional<StreamVariant>> DownloadQualityPrompt::chooseVariant(const DownloadItem& item,
                                                                               const QList<StreamVariant>& variants)
{
    return chooseVariant(item, variants, {});
}

QCoro::Task<std::optional<StreamVariant>> DownloadQualityPrompt::chooseVariant(const DownloadItem& item,
                                                                               const QList<StreamVariant>& variants,
                                                                               const QList<MediaRendition>& renditions)
{
    QWidget* parent = m_parentWindow ? m_parentWindow() : nullptr;
    QPointer<DownloadQualitySheet> sheet = new DownloadQualitySheet(item.title, variants, renditions, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    // Named, not a temporary inside the co_await (GCC 12 destroys those twice).
    SheetAnswer answer{sheet};
    co_return co_await answer;
}
