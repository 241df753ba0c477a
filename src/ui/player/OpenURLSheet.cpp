/*
 * Edits the model's URL text in a modal dialog. Typing writes to the model, the model's change
 * signal comes back to syncFromModel(), and that refreshes the field and the Open button, so the
 * model's copy is the one that counts. Cancel and Open lower the model's presented flag and do not
 * close the dialog here; whoever presents the sheet has to react to the flag.
 */
#include "ui/player/OpenURLSheet.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OpenURLSheet::OpenURLSheet(PlayerViewModel* vm, QWidget* parent) : QDialog(parent), m_vm(vm)
{
    setWindowModality(Qt::WindowModal);
    // Margins of 20 px on both sides leave 450 px for the content: 490 in total.
    setFixedWidth(450 + 2 * 20);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    m_title = new QLabel(this);
    QFont headline = m_title->font();
    headline.setBold(true);
    m_title->setFont(headline);
    m_title->setAlignment(Qt::AlignCenter);
    m_hint = new QLabel(this);
    QFont caption = m_hint->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_hint->setFont(caption);
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("https://example.com/video.mp4"));
    m_field->setClearButtonEnabled(false);
    m_cancel = new QPushButton(this);
    m_open = new QPushButton(this);
    // The sheet handles Return and Escape itself, so no button is the dialog's default.
    for (QPushButton* button : {m_cancel, m_open}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_open);
    layout->addWidget(m_title);
    layout->addWidget(m_hint);
    layout->addWidget(m_field);
    layout->addLayout(buttons);

    // textEdited fires for the user's typing but not for setText(), so a refresh from the model is
    // not written back to it.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_vm->setUrlInputString(text); });
    connect(m_vm, &PlayerViewModel::urlInputStringChanged, this, &OpenURLSheet::syncFromModel);
    connect(m_cancel, &QPushButton::clicked, this, &OpenURLSheet::cancel);
    connect(m_open, &QPushButton::clicked, this, &OpenURLSheet::submit);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &OpenURLSheet::retranslate);
    // The model may already hold text from an earlier opening, so the field and the Open button
    // take it up before the first show.
    syncFromModel();
    retranslate();
    m_field->setFocus();
}

void OpenURLSheet::syncFromModel()
{
    // After a keystroke both texts are equal and the field is left alone; setText() would move the
    // cursor to the end while the user edits in the middle.
    if (m_field->text() != m_vm->urlInputString())
        m_field->setText(m_vm->urlInputString());
    updateOpenEnabled();
}

void OpenURLSheet::updateOpenEnabled()
{
    m_open->setEnabled(!m_vm->urlInputString().trimmed().isEmpty());
}

void OpenURLSheet::cancel()
{
    m_vm->setUrlInputString(QString());
    m_vm->setIsURLInputPresented(false);
}

void OpenURLSheet::submit()
{
    m_vm->openURLInput();
    m_vm->setIsURLInputPresented(false);
}

void OpenURLSheet::keyPressEvent(QKeyEvent* event)
{
    // Keypad Enter carries the keypad flag; it is not a modifier the user holds.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With the field focused this submits even when Open is disabled, leaving blank text
            // to the model. Return on a focused Cancel button also submits while Open is enabled.
            // Otherwise the key is swallowed without effect.
            if (m_field->hasFocus() || m_open->isEnabled())
                submit();
            event->accept();
            return;
        // Handled before QDialog sees it: its own Escape handling rejects the dialog, which would
        // leave the text in the model.
        case Qt::Key_Escape:
            cancel();
            event->accept();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

void OpenURLSheet::closeEvent(QCloseEvent* event)
{
    // Closed from its window frame: the text stays for next time.
    m_vm->setIsURLInputPresented(false);
    QDialog::closeEvent(event);
}

void OpenURLSheet::retranslate()
{
    m_title->setText(tr3(QStringLiteral("Open URL"), QStringLiteral("URL 열기"), QStringLiteral("URLを開く")));
    m_hint->setText(tr3(QStringLiteral("Enter a media URL (mp4, m3u8/HLS, mp3, etc.)"),
                        QStringLiteral("mp4, m3u8(HLS), mp3 등 미디어 URL을 입력하세요."),
                        QStringLiteral("メディアURL（mp4, m3u8/HLS, mp3等）を入力してください。")));
    m_cancel->setText(tr3(QStringLiteral("Cancel"), QStringLiteral("취소"), QStringLiteral("キャンセル")));
    m_open->setText(tr3(QStringLiteral("Open"), QStringLiteral("열기"), QStringLiteral("開く")));
}
