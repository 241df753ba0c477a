/*
 * Shows the terms of service in three languages and reports the user's choice through signals,
 * storing nothing itself. The constructor builds the widgets without their translated texts and
 * ends with retranslate(), which fills them in and runs again whenever LocalizationManager reports
 * a new language. The section labels are kept in two lists that run parallel to sections(), so the
 * index is the only link between a label and its text. Agree emits agreed() directly, while
 * Decline first opens an alert, and only its quit button leads to quitRequested().
 */
#include "app/TermsOfServiceView.h"

#include "core/AppLanguage.h"
#include "core/LocalizationManager.h"
#include "ui/player/PlayerIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One section of the terms. The order English, Korean, Japanese matches the arguments of tr3() in
// retranslate() and the initializers in sections(); since all six fields are plain strings, a
// swapped pair would compile and show the wrong language.
struct Section {
    QString titleEn, titleKo, titleJa;
    QString textEn, textKo, textJa;
};

// Returns the sections in display order. The constructor makes one title label and one text label
// per entry and retranslate() fills them by index, so a section added here needs no other change,
// but the count and order must be the same on each call.
QList<Section> sections()
{
    return {
        {QStringLiteral("1. Acceptance of Terms"), QStringLiteral("1. 서비스 이용 동의"), QStringLiteral("1. 利用規約への同意"),
         QStringLiteral("By downloading, installing, or using Mirvanta Beta (the \"App\"), you agree to these Terms of "
                        "Service. If you do not agree, please do not use the App. This is a Beta version — features may "
                        "change and unexpected errors may occur."),
         QStringLiteral("Mirvanta Beta(이하 \"앱\")를 다운로드, 설치 또는 사용함으로써 귀하는 본 이용약관에 동의하게 됩니다. "
                        "동의하지 않는 경우 앱을 사용하지 마세요. 본 앱은 베타 버전으로, 기능이 변경되거나 예기치 않은 오류가 "
                        "발생할 수 있습니다."),
         QStringLiteral("Mirvanta Beta（以下「本アプリ」）をダウンロード、インストール、または使用することにより、"
                        "お客様は本利用規約に同意したものとみなされます。同意しない場合は、本アプリを使用しないでください。"
                        "本アプリはベータ版のため、機能が変更されたり、予期しないエラーが発生したりする場合があります。")},
        {QStringLiteral("2. Media Playback & Copyright"), QStringLiteral("2. 미디어 재생 및 저작권"),
         QStringLiteral("2. メディア再生と著作権"),
         QStringLiteral("This App is a tool for playing media files that you legally own or have the right to play. You "
                        "are solely responsible for any playback of pirated or unauthorized content. The developer "
                        "assumes no liability for such use."),
         QStringLiteral("본 앱은 귀하가 합법적으로 소유하거나 재생할 권리가 있는 미디어 파일을 재생하기 위한 도구입니다. "
                        "불법 복제되었거나 허가되지 않은 콘텐츠의 재생에 대한 책임은 전적으로 귀하에게 있습니다. 개발자는 "
                        "이러한 사용에 대해 어떠한 책임도 지지 않습니다."),
         QStringLiteral("本アプリは、お客様が合法的に所有している、または再生する権利を有するメディアファイルを再生するための"
                        "ツールです。海賊版や許可されていないコンテンツの再生については、お客様が単独で責任を負います。"
                        "開発者はそのような使用について一切の責任を負いません。")},
        {QStringLiteral("3. Download Feature"), QStringLiteral("3. 다운로드 기능"), QStringLiteral("3. ダウンロード機能"),
         QStringLiteral("The download feature is intended for saving content you are authorized to access. Do not use it "
                        "to circumvent DRM, encryption, access controls, or other protection measures. You bear legal "
                        "responsibility for downloaded content. Separate consent is required upon first use of the "
                        "download feature."),
         QStringLiteral("다운로드 기능은 귀하가 접근 권한을 가진 콘텐츠를 저장하기 위한 것입니다. DRM, 암호화, 접근 제어 또는 "
                        "기타 보호 조치를 우회하는 데 사용하지 마세요. 다운로드한 콘텐츠에 대한 법적 책임은 귀하에게 있습니다. "
                        "다운로드 기능을 처음 사용할 때 별도의 동의가 필요합니다."),
         QStringLiteral("ダウンロード機能は、お客様がアクセスを許可されているコンテンツを保存するためのものです。DRM、暗号化、"
                        "アクセス制御、その他の保護手段を回避するために使用しないでください。ダウンロードしたコンテンツの"
                        "法的責任はお客様が負います。ダウンロード機能の初回使用時には、別途同意が必要です。")},
        {QStringLiteral("4. AI Features (Transcription & Translation)"), QStringLiteral("4. AI 기능 (음성 인식 및 번역)"),
         QStringLiteral("4. AI機能（音声認識・翻訳）"),
         QStringLiteral("AI-powered subtitle generation and translation do not guarantee perfect accuracy. Generated "
                        "subtitles and translations are for reference only — always verify for critical use. When using "
                        "cloud AI, audio data may be sent to external servers, subject to those services' terms."),
         QStringLiteral("AI 기반 자막 생성 및 번역은 완벽한 정확성을 보장하지 않습니다. 생성된 자막과 번역은 참고용이며, "
                        "중요한 용도에는 반드시 확인하세요. 클라우드 AI를 사용할 경우 오디오 데이터가 외부 서버로 전송될 수 "
                        "있으며, 해당 서비스의 약관이 적용됩니다."),
         QStringLiteral("AIによる字幕生成と翻訳は、完全な正確性を保証するものではありません。生成された字幕と翻訳は参考用です。"
                        "重要な用途では必ずご確認ください。クラウドAIを使用する場合、音声データが外部サーバーに送信されることが"
                        "あり、それらのサービスの規約が適用されます。")},
        {QStringLiteral("5. Disclaimer"), QStringLiteral("5. 면책 조항"), QStringLiteral("5. 免責事項"),
         QStringLiteral("This App is provided \"as is.\" The developer is not liable for any direct, indirect, incidental, "
                        "special, or consequential damages arising from the use or inability to use the App. As a Beta "
                        "version, data loss or unexpected behavior may occur — backing up important data is "
                        "recommended."),
         QStringLiteral("본 앱은 \"있는 그대로\" 제공됩니다. 개발자는 앱의 사용 또는 사용 불능으로 인해 발생하는 직접적, "
                        "간접적, 부수적, 특별 또는 결과적 손해에 대해 책임을 지지 않습니다. 베타 버전이므로 데이터 손실이나 "
                        "예기치 않은 동작이 발생할 수 있으니 중요한 데이터는 백업하시기 바랍니다."),
         QStringLiteral("本アプリは「現状のまま」提供されます。開発者は、本アプリの使用または使用不能から生じる直接的、間接的、"
                        "付随的、特別、または結果的な損害について一切責任を負いません。ベータ版のため、データの損失や予期しない"
                        "動作が発生する可能性があります。重要なデータのバックアップをお勧めします。")},
    };
}

// Formats a colour for a style sheet, with the alpha at two decimals: red 0, green 120, blue 215
// and alpha 0.15 give "rgba(0,120,215,0.15)". QString::number() writes a point as the decimal mark
// in any locale, where a comma would read as a further argument.
QString accentRgba(const QColor& accent, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(accent.red())
        .arg(accent.green())
        .arg(accent.blue())
        .arg(QString::number(alpha, 'f', 2));
}

}  // namespace

TermsOfServiceView::TermsOfServiceView(QWidget* parent) : QWidget(parent)
{
    setFixedSize(520, 640);
    // This copy colours the icon and the Agree button; retranslate() reads the palette again for
    // the language buttons.
    const QColor accent = palette().color(QPalette::Highlight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto* header = new QVBoxLayout;
    header->setContentsMargins(24, 28, 24, 16);
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(PlayerIcons::pixmap(QStringLiteral("play.rectangle.fill"), QSize(48, 48), accent, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    header->addWidget(icon);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    // Sizes are scaled from the widget's own font, so they follow the user's settings: a 10 pt
    // font gives a 13.5 pt title here and 8.5 pt language buttons below.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignCenter);
    header->addWidget(m_title);
    m_introduction = new QLabel(this);
    m_introduction->setWordWrap(true);
    m_introduction->setAlignment(Qt::AlignCenter);
    m_introduction->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(m_introduction);
    auto* languages = new QHBoxLayout;
    languages->setSpacing(4);
    languages->setContentsMargins(0, 4, 0, 0);
    languages->addStretch();
    for (AppLanguage language : AppLanguages::allCases) {
        auto* button = new QPushButton(AppLanguages::label(language), this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        QFont caption = button->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        button->setFont(caption);
        // The enum value is stored on the button so that retranslate() can find the one for the
        // current language without a second list.
        button->setProperty("language", static_cast<int>(language));
        // A click only sets the shared language. The view's own texts and the highlighted button
        // change when currentLanguageChanged comes back to retranslate(), so a change made
        // elsewhere in the application takes the same path.
        connect(button, &QPushButton::clicked, this,
                [language] { LocalizationManager::shared().setCurrentLanguage(language); });
        languages->addWidget(button);
        m_languageButtons.append(button);
    }
    languages->addStretch();
    header->addLayout(languages);
    root->addLayout(header);

    const auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    };
    root->addWidget(divider());

    // The terms scroll; the header and the buttons stay.
    auto* scroll = new QScrollArea(this);
    // Lets the scroll area fit the terms to the width of its viewport. The labels then wrap at
    // that width, which is why the horizontal bar can be off without cutting lines.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport width constant, so the text does not wrap anew
    // when a language with longer or shorter texts is chosen.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* terms = new QWidget(scroll);
    auto* termsLayout = new QVBoxLayout(terms);
    termsLayout->setContentsMargins(24, 24, 24, 24);
    // One flat column: nested layouts underestimate the height of wrapped labels.
    termsLayout->setSpacing(0);
    for (int i = 0; i < sections().size(); ++i) {
        auto* title = new QLabel(terms);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setWordWrap(true);
        auto* text = new QLabel(terms);
        text->setWordWrap(true);
        text->setForegroundRole(QPalette::PlaceholderText);
        // With the layout's spacing at 0, all gaps are explicit: 6 pixels between a title and its
        // text and 20 before each section but the first. The five sections thus get four gaps of
        // 20.
        if (i > 0)
            termsLayout->addSpacing(20);
        termsLayout->addWidget(title);
        termsLayout->addSpacing(6);
        termsLayout->addWidget(text);
        // Both lists grow once per pass, so entry i of each belongs to section i; retranslate()
        // relies on this.
        m_sectionTitles.append(title);
        m_sectionTexts.append(text);
    }
    // Takes up spare height, so the labels stay together at the top when the terms are shorter
    // than the viewport.
    termsLayout->addStretch();
    scroll->setWidget(terms);
    // The stretch factor gives the terms all the height that the header, the dividers and the
    // buttons leave of the fixed 640 pixels.
    root->addWidget(scroll, 1);

    root->addWidget(divider());

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 16, 16, 16);
    m_decline = new QPushButton(this);
    m_agree = new QPushButton(this);
    for (QPushButton* button : {m_decline, m_agree}) {
        // Inside a dialog an auto-default button can be pressed by Enter; turning this off means a
        // stray Enter does not accept or decline the terms.
        button->setAutoDefault(false);
        button->setMinimumHeight(32);
        button->setMinimumWidth(120);
    }
    // The pressed colour is the accent with its brightness divided by 1.2, so a value of 240
    // becomes 200.
    m_agree->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                          " padding: 6px 16px; font-weight: 600; }"
                                          "QPushButton:pressed { background: %2; }")
                               .arg(accent.name(), accent.darker(120).name()));
    buttons->addWidget(m_decline);
    buttons->addStretch();
    buttons->addWidget(m_agree);
    root->addLayout(buttons);

    connect(m_decline, &QPushButton::clicked, this, &TermsOfServiceView::decline);
    connect(m_agree, &QPushButton::clicked, this, &TermsOfServiceView::agreed);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &TermsOfServiceView::retranslate);
    // Must come after the loops above, because it indexes the label lists and writes to both
    // buttons.
    retranslate();
}

// True only while an alert is on screen. A closed one counts as none, so Decline can open a new
// alert after the user went back.
bool TermsOfServiceView::showDeclineAlert() const
{
    return m_alert && m_alert->isVisible();
}

// Asks for confirmation without blocking: open() returns at once and the choice arrives through
// buttonClicked. The alert deletes itself when closed, so each Decline builds a new one, and the
// check at the top prevents a second while one is visible.
void TermsOfServiceView::decline()
{
    if (showDeclineAlert())
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::NoButton, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_goBack = alert->addButton(QString(), QMessageBox::RejectRole);
    m_quit = alert->addButton(QString(), QMessageBox::DestructiveRole);
    // Enter and Escape both lead to Go Back, so quitting takes a deliberate choice of the other
    // button.
    alert->setDefaultButton(m_goBack);
    alert->setEscapeButton(m_goBack);
    m_alert = alert;
    connect(alert, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        // Go Back only closes the alert; nothing is stored either way.
        if (button == m_quit)
            emit quitRequested();
    });
    // The alert and its buttons were created with empty texts. This call has to follow the
    // assignments to m_alert, m_goBack and m_quit, which it tests before filling them in, and
    // precede open(), so that the alert does not appear blank.
    retranslate();
    alert->open();
}

// Sets the texts for the current language and can be called any number of times, as it replaces
// texts and styles and creates no widgets. It serves three callers: the constructor, the language
// signal and decline().
void TermsOfServiceView::retranslate()
{
    m_title->setText(QStringLiteral("Mirvanta Beta"));
    m_introduction->setText(tr3(QStringLiteral("Please read and agree to the terms below before using Mirvanta Beta."),
                                QStringLiteral("Mirvanta Beta를 사용하기 전에 아래 이용약관을 읽고 동의해주세요."),
                                QStringLiteral("Mirvanta Betaをご利用の前に、以下の利用規約をお読みいただき、同意してください。")));
    const AppLanguage current = LocalizationManager::shared().currentLanguage();
    const QColor accent = palette().color(QPalette::Highlight);
    for (QPushButton* button : m_languageButtons) {
        const bool isCurrent = button->property("language").toInt() == static_cast<int>(current);
        // Each button is restyled, not just the new choice, so the previous one loses its
        // highlight: the current language gets the accent at 15 percent opacity, the others a
        // transparent background.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 5px;"
                                             " padding: 3px 8px; }")
                                  .arg(isCurrent ? accentRgba(accent, 0.15) : QStringLiteral("transparent")));
        button->setProperty("isCurrent", isCurrent);
    }
    const QList<Section> all = sections();
    for (int i = 0; i < all.size(); ++i) {
        // The lists have one label per section from the constructor, so i stays within both.
        m_sectionTitles[i]->setText(tr3(all[i].titleEn, all[i].titleKo, all[i].titleJa));
        m_sectionTexts[i]->setText(tr3(all[i].textEn, all[i].textKo, all[i].textJa));
    }
    m_decline->setText(tr3(QStringLiteral("Decline"), QStringLiteral("동의하지 않음"), QStringLiteral("同意しない")));
    m_agree->setText(
        tr3(QStringLiteral("Agree and Continue"), QStringLiteral("동의하고 시작하기"), QStringLiteral("同意して始める")));
    // No alert exists during the constructor's call, nor in most language changes. When one is
    // open, its texts change along with the rest of the view.
    if (m_alert && m_goBack && m_quit) {
        m_alert->setText(tr3(QStringLiteral("You cannot use the app without agreeing to the Terms of Service."),
                             QStringLiteral("이용약관에 동의하지 않으면 앱을 사용할 수 없습니다."),
                             QStringLiteral("利用規約に同意しないとアプリを使用できません。")));
        m_alert->setInformativeText(
            tr3(QStringLiteral("The app will close."), QStringLiteral("앱을 종료합니다."), QStringLiteral("アプリを終了します。")));
        m_goBack->setText(tr3(QStringLiteral("Go Back"), QStringLiteral("돌아가기"), QStringLiteral("戻る")));
        m_quit->setText(tr3(QStringLiteral("Quit App"), QStringLiteral("앱 종료"), QStringLiteral("アプリを終了")));
    }
}
