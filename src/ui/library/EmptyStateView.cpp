/*
 * Builds a welcome card with a header, five feature rows and two buttons, and paints the card's
 * rounded background itself. The constructor creates the text labels empty, collects those of the
 * rows in two parallel lists and ends with retranslate, which fills in the wording and runs again
 * at each language change. Rows and texts are matched by index alone, so the feature table, both
 * lists and the text arrays have to keep the same order and length. Descriptions are held to two
 * lines by a height measured on the label each time its text is set. The buttons act only through
 * the view model.
 */
#include "ui/library/EmptyStateView.h"

#include "core/LocalizationManager.h"
#include "playback/PlayerViewModel.h"
#include "ui/player/PlayerIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Holds just the parts of a row that don't depend on the language; the wording is in retranslate.
struct Feature {
    const char* icon;
    QColor color;
};

// The order here is the order on screen. An entry added here alone would make a row without text,
// since retranslate has arrays and a loop of exactly five.
const Feature kFeatures[] = {
    {"film", QColor(0, 122, 255)},
    {"globe", QColor(255, 149, 0)},
    {"waveform", QColor(52, 199, 89)},
    {"text.bubble", QColor(175, 82, 222)},
    {"captions.bubble", QColor(48, 176, 199)},
};

const QColor kAccent(0, 122, 255);
// Together with the constant below this leaves 340 - 28 - 12 = 300 for a description. The 28 and
// 12 repeat the tile size and spacing set in featureRow; if they drift apart, heights are measured
// for a width the label doesn't have.
constexpr int kFeatureListWidth = 340;
// The description's width: the list less the 28-point tile and the 12 points beside it.
constexpr int kDescriptionWidth = kFeatureListWidth - 28 - 12;

// The height of at most the first two lines of `text` in `label` wrapped at `width`, asked of
// the label itself: a line with no spaces wraps where the label's own layout breaks it, and the
// glyphs of another script may come from a taller font.
int twoLineHeight(QLabel* label, const QString& text, int width)
{
    // This layout only finds where the third line would begin. Its own line heights are not used.
    QTextLayout layout(text, label->font());
    layout.beginLayout();
    int end = int(text.size());
    // Three lines are tried although two are wanted, because the start of the third is the cut. If
    // the third line of a 70-character text starts at 58, the first 58 characters are measured; if
    // the text ends sooner, `end` stays at its full length.
    for (int line = 0; line < 3; ++line) {
        QTextLine next = layout.createLine();
        if (!next.isValid())
            break;
        // The width has to be set before the next line is created, since it decides how many
        // characters this line takes and so where the next one starts.
        next.setLineWidth(width);
        if (line == 2)
            end = next.textStart();
    }
    layout.endLayout();
    // The label briefly holds the shortened text so that its own layout can measure it. It must
    // already have its final font and word wrap, which featureRow sets.
    label->setText(text.left(end));
    const int height = label->heightForWidth(width);
    // Puts the full text back. retranslate relies on this, as it sets the descriptions nowhere
    // else.
    label->setText(text);
    return height;
}

// One feature row: a tinted icon tile beside a title and a two-line description.
QWidget* featureRow(const Feature& feature, QLabel*& title, QLabel*& description, QWidget* parent)
{
    // The row owns its labels through Qt's parent chain; `title` and `description` hand the caller
    // plain pointers to fill in later.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* tile = new QLabel(row);
    tile->setFixedSize(28, 28);
    tile->setAlignment(Qt::AlignCenter);
    // Rendered for the widget's pixel ratio, so the icon stays sharp on high-density screens.
    tile->setPixmap(PlayerIcons::pixmap(QString::fromLatin1(feature.icon), QSize(16, 16), feature.color,
                                        row->devicePixelRatioF()));
    // The tile's own style sheet takes precedence over the transparent label background set for
    // the whole view. The tint is the icon's colour at 12 percent, for the first row
    // rgba(0,122,255,0.12).
    tile->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.12); border-radius: 6px;")
                            .arg(feature.color.red())
                            .arg(feature.color.green())
                            .arg(feature.color.blue()));
    // Keeps the tile level with the title when the description takes two lines, instead of
    // centring it on the row.
    layout->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title = new QLabel(row);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    description = new QLabel(row);
    description->setWordWrap(true);
    QFont caption = description->font();
    // Scaled from the inherited font, so 10 points become 8.5. The two-line height is measured
    // with this font and has to be taken again if it changes.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    description->setFont(caption);
    description->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6);"));
    texts->addWidget(title);
    texts->addWidget(description);
    layout->addLayout(texts, 1);
    return row;
}

}  // namespace

EmptyStateView::EmptyStateView(PlayerViewModel* vm, QWidget* parent) : QFrame(parent), m_vm(vm)
{
    // Keeps the corners outside the rounded card see-through, as paintEvent fills only the inside
    // of the path.
    setAttribute(Qt::WA_TranslucentBackground);
    // Applies to all labels inside the view; those that need another colour or background override
    // it with a style sheet of their own.
    setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(PlayerIcons::pixmap(QStringLiteral("play.rectangle.fill"), QSize(44, 44), kAccent,
                                          devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    QFont title = m_title->font();
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    m_title->setFont(title);
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle = new QLabel(this);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    m_subtitle->setMaximumWidth(420);
    m_subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6);"));
    header->addWidget(symbol);
    header->addWidget(m_title);
    // Centred by its own alignment: a layout alignment would give it its narrower preferred
    // width and cut the lines its height was measured for.
    header->addWidget(m_subtitle);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFixedSize(280, 1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.15);"));
    column->addWidget(divider, 0, Qt::AlignHCenter);

    auto* features = new QWidget(this);
    // Fixed, so that each description gets the exact width its height is measured for.
    features->setFixedWidth(kFeatureListWidth);
    auto* featureList = new QVBoxLayout(features);
    featureList->setContentsMargins(0, 0, 0, 0);
    featureList->setSpacing(14);
    for (const Feature& feature : kFeatures) {
        QLabel* rowTitle = nullptr;
        QLabel* rowDescription = nullptr;
        featureList->addWidget(featureRow(feature, rowTitle, rowDescription, features));
        m_featureTitles.append(rowTitle);
        m_featureDescriptions.append(rowDescription);
    }
    column->addWidget(features, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_openFile = new QPushButton(this);
    m_openFile->setIcon(PlayerIcons::icon(QStringLiteral("folder"), Qt::white));
    m_openBrowser = new QPushButton(this);
    m_openBrowser->setIcon(PlayerIcons::icon(QStringLiteral("globe"), QColor(64, 156, 255)));
    for (QPushButton* button : {m_openFile, m_openBrowser}) {
        button->setMinimumWidth(100);
        button->setMinimumHeight(32);
        button->setCursor(Qt::PointingHandCursor);
    }
    m_openFile->setStyleSheet(QStringLiteral("QPushButton { background: rgb(0,122,255); color: white; border: none;"
                                             " border-radius: 7px; padding: 6px 14px; }"
                                             "QPushButton:pressed { background: rgb(0,100,215); }"));
    m_openBrowser->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.12); color: rgb(64,156,255);"
                                                " border: none; border-radius: 7px; padding: 6px 14px; }"
                                                "QPushButton:pressed { background: rgba(255,255,255,0.2); }"));
    // The equal stretches on both sides keep the buttons centred at their own size.
    buttons->addStretch(1);
    buttons->addWidget(m_openFile);
    buttons->addWidget(m_openBrowser);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The window presents the open panel when the importer flag goes up.
    connect(m_openFile, &QPushButton::clicked, this, [this] { m_vm->showOpenPanel(); });
    // Only the mode is switched here; the view neither opens the browser nor hides itself.
    connect(m_openBrowser, &QPushButton::clicked, this, [this] { m_vm->setIsBrowserMode(true); });
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &EmptyStateView::retranslate);
    // Has to come after all labels and buttons exist, because it dereferences every one of them.
    retranslate();
}

void EmptyStateView::retranslate()
{
    m_title->setText(tr3(QStringLiteral("Welcome to Mirvanta Beta"),
                         QStringLiteral("Mirvanta Beta에 오신 것을 환영합니다"), QStringLiteral("Mirvanta Betaへようこそ")));
    m_subtitle->setText(tr3(QStringLiteral("Gets the little things right. Drag a file or click below to get started."),
                            QStringLiteral("작은 것까지 제대로. 파일을 드래그하거나 아래 버튼을 눌러 시작하세요."),
                            QStringLiteral("細部までちゃんと。ファイルをドラッグするか、下のボタンで始めましょう。")));
    // Entry i belongs to row i of kFeatures, and the same holds for the descriptions below.
    const QString titles[5] = {
        tr3(QStringLiteral("Video Playback"), QStringLiteral("비디오 재생"), QStringLiteral("ビデオ再生")),
        tr3(QStringLiteral("Browser Video Download"), QStringLiteral("브라우저 동영상 다운로드"),
            QStringLiteral("ブラウザ動画ダウンロード")),
        tr3(QStringLiteral("AI Transcription"), QStringLiteral("AI 음성 인식"), QStringLiteral("AI音声認識")),
        tr3(QStringLiteral("Subtitle Translation"), QStringLiteral("자막 번역"), QStringLiteral("字幕翻訳")),
        tr3(QStringLiteral("Dual Subtitles"), QStringLiteral("듀얼 자막"), QStringLiteral("デュアル字幕")),
    };
    const QString descriptions[5] = {
        tr3(QStringLiteral("Multiple formats, speed control, A-B repeat, bookmarks — nothing overlooked"),
            QStringLiteral("다양한 포맷, 속도 조절, A-B 구간 반복, 북마크 — 놓치는 것 없이"),
            QStringLiteral("多様なフォーマット、速度調整、A-Bリピート、ブックマーク — 見逃しなく")),
        tr3(QStringLiteral("Detect and download videos seamlessly from the built-in browser"),
            QStringLiteral("내장 브라우저에서 동영상을 감지하고 바로 다운로드"),
            QStringLiteral("内蔵ブラウザで動画を検出してそのままダウンロード")),
        tr3(QStringLiteral("No subtitles? No problem — AI generates them for you"),
            QStringLiteral("자막이 없어도 괜찮아요 — AI가 알아서 만들어줍니다"),
            QStringLiteral("字幕がなくても大丈夫 — AIが自動で作成します")),
        tr3(QStringLiteral("Translate subtitles naturally into your preferred language"),
            QStringLiteral("외국어 자막을 원하는 언어로 자연스럽게 번역"),
            QStringLiteral("外国語字幕をお好みの言語に自然に翻訳")),
        tr3(QStringLiteral("Original and translation side by side — each with its own style and position"),
            QStringLiteral("원문과 번역을 동시에 — 스타일과 위치를 각각 설정"),
            QStringLiteral("原文と翻訳を同時に — スタイルと位置をそれぞれ設定")),
    };
    // Each language wraps differently, so the height limit is worked out again along with the
    // text. A description that fits on one line gets the height of one line.
    for (int i = 0; i < 5; ++i) {
        m_featureTitles[i]->setText(titles[i]);
        // At most two lines: longer text is cut.
        m_featureDescriptions[i]->setMaximumHeight(
            twoLineHeight(m_featureDescriptions[i], descriptions[i], kDescriptionWidth));
    }
    m_openFile->setText(tr3(QStringLiteral("Open File…"), QStringLiteral("파일 열기…"), QStringLiteral("ファイルを開く…")));
    m_openBrowser->setText(
        tr3(QStringLiteral("Open Web Browser"), QStringLiteral("웹 브라우저 열기"), QStringLiteral("ウェブブラウザを開く")));
}

void EmptyStateView::paintEvent(QPaintEvent*)
{
    // A dark translucent card stands in for the platform's material.
    QPainter painter(this);
    // Without it the curved corners would show jagged steps.
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    // At 0.92 opacity a little of what lies behind the card still shows through.
    painter.fillPath(path, QColor::fromRgbF(0.14, 0.14, 0.15, 0.92));
}
