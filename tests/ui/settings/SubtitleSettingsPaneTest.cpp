// The subtitle style pane over a real player model (libmpv with null outputs).
#include "ui/settings/SubtitleSettingsPane.h"

#include "core/LocalizationManager.h"
#include "core/SubtitleSettings.h"
#include "platform/Preferences.h"
#include "playback/PlayerViewModel.h"
#include "support/TempPreferences.h"
#include "ui/player/SubtitleOverlayView.h"
#include "ui/settings/ColorSwatchButton.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SteppedSlider.h"
#include "ui/settings/SubtitlePresetTile.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Pane = SubtitleSettingsPane;
using Slider = Pane::Slider;
using Tab = Pane::TrackTab;

namespace {

// Runs the subtitle pane against a real player model whose video and audio outputs are null. Edits
// go in through the pane's own tiles, sliders, buttons and dialogs, and the tests then compare the
// model, the stored preferences and what the pane shows. In the other direction, tests change the
// model directly and expect the pane to follow. Primary and secondary tracks each have their own
// style, preset id, full-screen scale and drag state, and the tab decides which of them the
// controls act on. Many tests therefore take a snapshot of one track and check that work on the
// other leaves it alone.
class SubtitleSettingsPaneTest : public TempPreferencesTest {
protected:
    // The base set-up comes first, then the model, then the pane, which receives the model as a
    // plain pointer.
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        MediaPlayer::Config config;
        config.videoOutput = "null";
        config.audioOutput = "null";
        vm = std::make_unique<PlayerViewModel>(config);
        pane = std::make_unique<Pane>(vm.get());
        pane->resize(600, 800);
        pane->show();
    }
    // Undoes SetUp in reverse. The pane holds a plain pointer to the model, so it has to go first.
    void TearDown() override
    {
        pane.reset();
        vm.reset();
        TempPreferencesTest::TearDown();
    }
    // One step to the right, as the keyboard gives it.
    void step(Slider which, Qt::Key key = Qt::Key_Right)
    {
        SteppedSlider* slider = pane->slider(which);
        slider->setFocus();
        QTest::keyClick(slider, key);
    }
    // Searches the current tiles on every call, since saving or deleting a preset changes them.
    // The result is null when no tile has the name; do not keep a found tile across a deletion.
    SubtitlePresetTile* tileNamed(const QString& name) const
    {
        for (SubtitlePresetTile* tile : pane->presetTiles())
            if (tile->preset().name == name)
                return tile;
        return nullptr;
    }
    void clickTab(Tab tab) { pane->tabButton(tab)->click(); }

    std::unique_ptr<PlayerViewModel> vm;
    std::unique_ptr<Pane> pane;
};

TEST_F(SubtitleSettingsPaneTest, OpensOnThePrimaryTabWithTheBuiltInTilesFirst)
{
    EXPECT_EQ(pane->trackTab(), Tab::primary);
    // Stops the test here if the count is wrong, as the loop below indexes up to 6.
    ASSERT_EQ(pane->presetTiles().size(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pane->presetTiles()[i]->preset(), SubtitleStylePreset::builtInPresets()[i]);
    // isHidden() reports the widget's own state. isVisible() would also depend on its parents
    // being shown.
    EXPECT_FALSE(pane->beginSaveButton()->isHidden());
    EXPECT_TRUE(pane->presetNameField()->isHidden());
    EXPECT_EQ(pane->previewStage()->height(), 200);
    EXPECT_EQ(pane->preview()->style(), vm->subtitleStyle());
    EXPECT_EQ(pane->preview()->fontScale(), 1.0);
    EXPECT_EQ(pane->preview()->text(), u"Subtitles will be displayed with the configured style."_s);
    // Built-in tiles offer nothing in their menu.
    std::unique_ptr<QMenu> menu(pane->presetTiles()[0]->makeContextMenu());
    EXPECT_TRUE(menu->isEmpty());
}

// A drag on the sample moves it while the button is down; on release it is back where the style
// puts it, and neither the preview nor the player keeps a drag offset.
TEST_F(SubtitleSettingsPaneTest, ADragMovesThePreviewOnlyWhileThePointerIsDown)
{
    // Mouse events and mapped positions need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    SubtitleOverlayView* preview = pane->preview();
    // The pointer reaches the sample only where it is on screen (once the page is laid out).
    QWidget* viewport = pane->pane()->viewport();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Repeated on every poll, because a layout that finishes late can move the stage out of
        // view again.
        pane->pane()->ensureWidgetVisible(pane->previewStage());
        // The sample's rectangle in viewport coordinates. The wait ends only when all of it lies
        // inside the viewport, so that both ends of the drag start from a visible sample.
        const QRect shown(preview->mapTo(viewport, QPoint()), preview->size());
        return !shown.isEmpty() && viewport->rect().contains(shown);
    }, 2000));
    const QRectF resting = preview->blockRect();
    // Both points are kept in global coordinates and mapped back for each event, so the pointer
    // travels exactly 40 on screen even if the widget itself has moved.
    const QPoint pressedAt = preview->mapToGlobal(preview->rect().center());
    const QPoint draggedTo = pressedAt - QPoint(0, 40);

    QTest::mousePress(preview, Qt::LeftButton, {}, preview->mapFromGlobal(pressedAt));
    QTest::mouseMove(preview, preview->mapFromGlobal(draggedTo));
    // The y axis grows downwards, so a drag of 40 upwards reads as -40.
    EXPECT_DOUBLE_EQ(preview->currentDragTranslation(), -40);
    EXPECT_DOUBLE_EQ(preview->blockRect().center().y(), resting.center().y() - 40) << "the sample follows the pointer";
    QTest::mouseRelease(preview, Qt::LeftButton, {}, preview->mapFromGlobal(draggedTo));

    EXPECT_EQ(preview->blockRect(), resting) << "back at the style's position";
    EXPECT_EQ(preview->dragOffsetY(), 0);
    EXPECT_FALSE(preview->isDragActive());
    // The preview shares its style with the player but not its drag: the model has no offset and
    // the notice about one stays hidden.
    EXPECT_EQ(vm->subtitleDragOffsetY(), 0);
    EXPECT_FALSE(vm->isDragOffsetActive());
    EXPECT_TRUE(pane->dragNotice()->isHidden());
}

TEST_F(SubtitleSettingsPaneTest, EveryStyleEditClearsThePresetWhileTheScaleKeepsIt)
{
    const SubtitleStylePreset preset = SubtitleStylePreset::builtInPresets().at(2);
    const QList<Slider> edits{Slider::fontSize,      Slider::strokeWidth,       Slider::backgroundOpacity,
                              Slider::cornerRadius,  Slider::horizontalPadding, Slider::verticalPadding,
                              Slider::shadowRadius,  Slider::shadowOffsetX,     Slider::shadowOffsetY,
                              Slider::position};
    // Each turn clicks the preset tile again, because the edit before it cleared the id. The click
    // also puts the preset's style back, so edits do not pile up.
    for (Slider which : edits) {
        SCOPED_TRACE(int(which));
        QTest::mouseClick(pane->presetTiles().at(2), Qt::LeftButton);
        ASSERT_EQ(vm->selectedPresetID(), preset.id);
        ASSERT_TRUE(pane->presetTiles().at(2)->isSelected());
        const SubtitleStylePreset before = vm->subtitleStyle();
        // A slider already at its maximum cannot step to the right, so it goes left instead.
        // Otherwise the style would stay the same and the check for a change would fail.
        step(which, pane->slider(which)->value() == pane->slider(which)->maximum() ? Qt::Key_Left : Qt::Key_Right);
        EXPECT_NE(vm->subtitleStyle(), before);
        EXPECT_EQ(vm->selectedPresetID(), std::nullopt);
        // With no preset selected the key is removed, not stored with an empty value.
        EXPECT_FALSE(Preferences::shared().contains(u"subtitle_active_preset_id"_s));
        EXPECT_FALSE(pane->presetTiles().at(2)->isSelected());
        // The row around the label is what gets hidden, so the label's own isHidden() would not
        // tell.
        EXPECT_TRUE(pane->currentPresetLabel()->parentWidget()->isHidden());
        EXPECT_EQ(SubtitleSettings::activeStyle(), vm->subtitleStyle());
        EXPECT_EQ(pane->preview()->style(), vm->subtitleStyle());
    }

    // The weight and a colour from the real chooser clear it too.
    QTest::mouseClick(pane->presetTiles().at(2), Qt::LeftButton);
    pane->fontWeightPicker()->setCurrentIndex(4);
    // QComboBox emits activated only for a choice by the user. setCurrentIndex() does not cause
    // it, so the test emits the signal itself.
    emit pane->fontWeightPicker()->activated(4);
    EXPECT_EQ(vm->subtitleStyle().fontWeight, SubtitleFontWeight::heavy);
    EXPECT_EQ(vm->selectedPresetID(), std::nullopt);

    QTest::mouseClick(pane->presetTiles().at(2), Qt::LeftButton);
    ColorSwatchButton* shadow = pane->swatch(Pane::ColorField::shadow);
    shadow->click();
    // The click returns while the dialog is still open, which lets the test set a colour and
    // accept it from here.
    ASSERT_NE(shadow->dialog(), nullptr);
    EXPECT_TRUE(shadow->dialog()->testOption(QColorDialog::ShowAlphaChannel));
    shadow->dialog()->setCurrentColor(QColor(255, 0, 0, 128));
    shadow->dialog()->accept();
    // 128 of 255 is about 0.502; the tolerance leaves room for rounding on the way through the
    // dialog. Red at 255 is exactly 1.0.
    EXPECT_NEAR(vm->subtitleStyle().shadowColor.alpha, 128 / 255.0, 1e-3);
    EXPECT_EQ(vm->subtitleStyle().shadowColor.red, 1.0);
    EXPECT_EQ(vm->selectedPresetID(), std::nullopt);
    pane->swatch(Pane::ColorField::background)->click();
    // The background's chooser offers no alpha, as its opacity has a slider of its own.
    EXPECT_FALSE(pane->swatch(Pane::ColorField::background)->dialog()->testOption(QColorDialog::ShowAlphaChannel));
    pane->swatch(Pane::ColorField::background)->dialog()->reject();

    // The full-screen scale keeps the preset, its mark and its line, never "(modified)".
    QTest::mouseClick(pane->presetTiles().at(2), Qt::LeftButton);
    step(Slider::fullscreenScale);
    // One key press moves the scale by 0.1, from 1.5 to 1.6. The scale is kept beside the style
    // and not in it, so the preset still matches.
    EXPECT_DOUBLE_EQ(vm->fullscreenFontScale(), 1.6);
    EXPECT_EQ(vm->selectedPresetID(), preset.id);
    EXPECT_TRUE(pane->presetTiles().at(2)->isSelected());
    EXPECT_FALSE(pane->currentPresetLabel()->parentWidget()->isHidden());
    EXPECT_TRUE(pane->modifiedLabel()->isHidden());
    EXPECT_EQ(pane->currentPresetLabel()->text(), u"Current: "_s + preset.displayName());
}

TEST_F(SubtitleSettingsPaneTest, ModifiedShowsWhenTheStyleDiffersFromTheSelectedPreset)
{
    QTest::mouseClick(pane->presetTiles().at(0), Qt::LeftButton);
    // A change from elsewhere (the player's own drag of the style, a hand edit) keeps the id.
    SubtitleStylePreset style = vm->subtitleStyle();
    style.fontSize += 3;
    // Setting the style on the model keeps the preset id, whereas an edit in the pane clears it.
    // Only with the id kept can the style differ from a selected preset, which is when the mark
    // shows.
    vm->setSubtitleStyle(style);
    EXPECT_FALSE(pane->modifiedLabel()->isHidden());
    EXPECT_EQ(pane->modifiedLabel()->text(), u"(modified)"_s);
}

TEST_F(SubtitleSettingsPaneTest, CaptionsAndValueLabels)
{
    struct Case {
        Slider slider;
        // A pointer to member lets one loop set whichever field the case names.
        double SubtitleStylePreset::*field;
        double value;
        QString label;
    };
    // Percentages and the corner radius drop their fraction: 0.289 is 28.9 percent and reads 28%,
    // and 7.9 reads 7. Shadow and stroke values keep one decimal, even for whole numbers.
    const QList<Case> cases{
        {Slider::backgroundOpacity, &SubtitleStylePreset::backgroundOpacity, 0.289, u"28%"_s},
        {Slider::position, &SubtitleStylePreset::verticalPositionPercent, 0.95, u"95%"_s},
        {Slider::cornerRadius, &SubtitleStylePreset::backgroundCornerRadius, 7.9, u"7"_s},
        {Slider::shadowOffsetX, &SubtitleStylePreset::shadowOffsetX, -5, u"-5.0"_s},
        {Slider::shadowRadius, &SubtitleStylePreset::shadowRadius, 0, u"0.0"_s},
        {Slider::fontSize, &SubtitleStylePreset::fontSize, 24, u"24"_s},
        {Slider::strokeWidth, &SubtitleStylePreset::strokeWidth, 0.5, u"0.5"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // Each case starts from the current style, so the values of earlier cases remain. The
        // captions checked after the loop rely on that.
        SubtitleStylePreset style = vm->subtitleStyle();
        style.*(c.field) = c.value;
        vm->setSubtitleStyle(style);
        EXPECT_EQ(pane->valueLabel(c.slider)->text(), c.label);
    }
    EXPECT_EQ(pane->sliderRow(Slider::backgroundOpacity)->caption(), u"28%"_s);
    EXPECT_EQ(pane->sliderRow(Slider::fontSize)->caption(), u"24pt"_s);
    // A stroke of 0.5 has no caption; only a width of zero gets one, as checked further down.
    EXPECT_EQ(pane->sliderRow(Slider::strokeWidth)->caption(), std::nullopt);

    SubtitleStylePreset style = vm->subtitleStyle();
    style.fontSize = 17;
    style.strokeWidth = 0;
    vm->setSubtitleStyle(style);
    vm->setFullscreenFontScale(1.3);
    // 17 × 1.3 is 22.1, which the caption shows as the whole number 22.
    EXPECT_EQ(pane->sliderRow(Slider::fullscreenScale)->caption(), u"Fullscreen font size = 17pt × 1.3 = 22pt"_s);
    EXPECT_EQ(pane->valueLabel(Slider::fullscreenScale)->text(), u"1.3x"_s);
    EXPECT_EQ(pane->sliderRow(Slider::strokeWidth)->caption(), u"Disabled"_s);
    EXPECT_EQ(pane->valueLabel(Slider::strokeWidth)->text(), u"0.0"_s);

    // Steps from the lower end land on exact values: the shadow offset's middle reads 0.0.
    pane->slider(Slider::shadowOffsetX)->setValue(10);
    EXPECT_EQ(vm->subtitleStyle().shadowOffsetX, 0.0);
    // Negative zero compares equal to 0.0 and would pass the check above, yet it would print with
    // a minus sign. The sign bit tells them apart.
    EXPECT_FALSE(std::signbit(vm->subtitleStyle().shadowOffsetX));
    EXPECT_EQ(pane->valueLabel(Slider::shadowOffsetX)->text(), u"0.0"_s);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    // The caption is put together again in the new language from the same numbers.
    EXPECT_EQ(pane->sliderRow(Slider::fullscreenScale)->caption(), u"전체화면 시 글자 크기 = 17pt × 1.3 = 22pt"_s);
    EXPECT_EQ(pane->sliderRow(Slider::fontSize)->title(), u"글자 크기"_s);
}

TEST_F(SubtitleSettingsPaneTest, SavingOnTheSecondaryTabBuildsFromTheSecondaryStyle)
{
    // Remembered to show later that a save on the secondary tab leaves the primary track's
    // selection alone.
    const std::optional<QUuid> primaryID = vm->selectedPresetID();
    pane->beginSaveButton()->click();
    EXPECT_FALSE(pane->presetNameField()->isHidden());
    EXPECT_TRUE(pane->presetNameField()->text().isEmpty());
    // The field stays open across the tab switch; Save uses the tab of the moment.
    clickTab(Tab::secondary);
    QTest::keyClicks(pane->presetNameField(), u"   "_s);
    // A name of nothing but spaces is refused: no preset is stored, and the field stays open with
    // the text as typed.
    pane->savePresetButton()->click();
    EXPECT_FALSE(pane->presetNameField()->isHidden());
    EXPECT_EQ(pane->presetNameField()->text(), u"   "_s);
    EXPECT_TRUE(SubtitleSettings::customPresets().isEmpty());

    pane->presetNameField()->setText(u"  Night \t"_s);
    pane->savePresetButton()->click();
    const QList<SubtitleStylePreset> custom = SubtitleSettings::customPresets();
    ASSERT_EQ(custom.size(), 1);
    // Spaces and tabs are trimmed from both ends of the name before it is stored.
    EXPECT_EQ(custom[0].name, u"Night"_s);
    EXPECT_FALSE(custom[0].isBuiltIn);
    // Compared by look, since the stored preset carries the typed name.
    EXPECT_TRUE(custom[0].hasSameAppearance(vm->secondarySubtitleStyle()));
    // Saving also selects the new preset, on the track it was built from.
    EXPECT_EQ(vm->secondarySelectedPresetID(), custom[0].id);
    EXPECT_EQ(vm->selectedPresetID(), primaryID);
    EXPECT_TRUE(pane->presetNameField()->isHidden());
    // Seven built-in tiles and one custom tile, which comes last.
    ASSERT_EQ(pane->presetTiles().size(), 8);
    EXPECT_EQ(pane->presetTiles().last()->preset().id, custom[0].id);
    EXPECT_TRUE(pane->presetTiles().last()->isSelected());
    EXPECT_EQ(pane->currentPresetLabel()->text(), u"Current: Night"_s);
    EXPECT_TRUE(pane->modifiedLabel()->isHidden());

    // Cancel hides and empties the field.
    pane->beginSaveButton()->click();
    QTest::keyClicks(pane->presetNameField(), u"x"_s);
    pane->cancelPresetButton()->click();
    EXPECT_TRUE(pane->presetNameField()->isHidden());
    EXPECT_TRUE(pane->presetNameField()->text().isEmpty());
}

TEST_F(SubtitleSettingsPaneTest, TheSecondaryTabTouchesOnlyTheSecondaryTrack)
{
    const SubtitleStylePreset primary = vm->subtitleStyle();
    const std::optional<QUuid> primaryID = vm->selectedPresetID();
    clickTab(Tab::secondary);
    EXPECT_EQ(pane->preview()->style(), vm->secondarySubtitleStyle());
    // Applying a preset and then editing it both act on the secondary track. The two snapshots
    // taken at the top show that the primary track noticed neither.
    QTest::mouseClick(pane->presetTiles().at(3), Qt::LeftButton);
    EXPECT_EQ(vm->secondarySelectedPresetID(), SubtitleStylePreset::builtInPresets()[3].id);
    step(Slider::cornerRadius);
    EXPECT_EQ(vm->secondarySelectedPresetID(), std::nullopt);
    EXPECT_EQ(vm->subtitleStyle(), primary);
    EXPECT_EQ(vm->selectedPresetID(), primaryID);
}

TEST_F(SubtitleSettingsPaneTest, DeletingACustomPresetClearsBothIdsThatNamedIt)
{
    // With false the preset is made from the primary style and becomes the primary selection; with
    // true the secondary track is used.
    vm->saveSubtitleStyleAsPreset(u"Shared"_s, false);
    const QUuid id = SubtitleSettings::customPresets().first().id;
    vm->applySecondarySubtitlePreset(SubtitleSettings::customPresets().first());
    vm->saveSubtitleStyleAsPreset(u"Other"_s, true);
    // Saving Other selected it on the secondary track, so the id of Shared is put back. Both
    // tracks now name the preset about to be deleted.
    vm->setSecondarySelectedPresetID(id);
    const SubtitleStylePreset primaryStyle = vm->subtitleStyle();
    ASSERT_EQ(vm->selectedPresetID(), id);
    ASSERT_EQ(pane->presetTiles().size(), 9);

    SubtitlePresetTile* tile = tileNamed(u"Shared"_s);
    ASSERT_NE(tile, nullptr);
    // The caller owns the menu it gets from the tile.
    std::unique_ptr<QMenu> menu(tile->makeContextMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), u"Delete"_s);
    menu->actions().first()->trigger();
    // Objects released with deleteLater() are destroyed here, as no event loop runs to do it.
    // `tile` must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(vm->selectedPresetID(), std::nullopt);
    EXPECT_EQ(vm->secondarySelectedPresetID(), std::nullopt);
    // Deleting a preset takes away only its name from the track; the style on screen stays.
    EXPECT_EQ(vm->subtitleStyle(), primaryStyle);
    ASSERT_EQ(SubtitleSettings::customPresets().size(), 1);
    EXPECT_EQ(pane->presetTiles().size(), 8);
    EXPECT_EQ(tileNamed(u"Shared"_s), nullptr);

    // A preset no track names leaves the row too.
    std::unique_ptr<QMenu> other(tileNamed(u"Other"_s)->makeContextMenu());
    other->actions().first()->trigger();
    // The count is right without flushing deferred deletes, so the pane's list drops the tile at
    // once.
    EXPECT_EQ(pane->presetTiles().size(), 7);
}

TEST_F(SubtitleSettingsPaneTest, RestoreAndDragResetTouchOnlyTheirOwnTab)
{
    vm->applySecondarySubtitlePreset(SubtitleStylePreset::builtInPresets()[4]);
    vm->setSecondaryFullscreenFontScale(2.0);
    vm->setSecondaryIsDragOffsetActive(true);
    vm->setSecondarySubtitleDragOffsetY(0.1);
    // Taken before any change to the primary track, as the reference for everything that follows
    // on that side.
    const SubtitleStylePreset secondary = vm->secondarySubtitleStyle();
    vm->applySubtitlePreset(SubtitleStylePreset::builtInPresets()[5]);
    vm->setFullscreenFontScale(2.5);
    vm->setIsDragOffsetActive(true);
    vm->setSubtitleDragOffsetY(-0.2);
    // Both tracks have a drag offset now, but the notice speaks for the tab that shows, here the
    // primary one.
    EXPECT_FALSE(pane->dragNotice()->isHidden());

    pane->resetDragOffsetButton()->click();
    // The reset clears the flag and the offset of the primary track together, and the secondary
    // flag stays set.
    EXPECT_FALSE(vm->isDragOffsetActive());
    EXPECT_EQ(vm->subtitleDragOffsetY(), 0.0);
    EXPECT_TRUE(pane->dragNotice()->isHidden());
    EXPECT_TRUE(vm->secondaryIsDragOffsetActive());

    pane->restoreDefaultsButton()->click();
    // Restoring on the primary tab selects the first built-in preset and sets the scale back to
    // 1.5. The secondary track keeps its style, its scale of 2.0 and its drag.
    EXPECT_EQ(vm->subtitleStyle(), SubtitleStylePreset::builtInPresets().first());
    EXPECT_EQ(vm->selectedPresetID(), SubtitleStylePreset::builtInPresets().first().id);
    EXPECT_EQ(vm->fullscreenFontScale(), 1.5);
    EXPECT_EQ(vm->secondarySubtitleStyle(), secondary);
    EXPECT_EQ(vm->secondaryFullscreenFontScale(), 2.0);
    EXPECT_TRUE(vm->secondaryIsDragOffsetActive());

    clickTab(Tab::secondary);
    // The notice returns with the tab, since the secondary track is still moved.
    EXPECT_FALSE(pane->dragNotice()->isHidden());
    pane->restoreDefaultsButton()->click();
    EXPECT_EQ(vm->secondarySubtitleStyle(), SubtitleStylePreset::secondaryDefault());
    // The secondary track has its own defaults: another style and a scale of 1.3. Restoring them
    // also ends the drag, without a separate reset.
    EXPECT_EQ(vm->secondaryFullscreenFontScale(), 1.3);
    EXPECT_FALSE(vm->secondaryIsDragOffsetActive());
    EXPECT_EQ(vm->fullscreenFontScale(), 1.5);
    // The secondary default is not in the row: nothing is marked, no current line.
    for (SubtitlePresetTile* tile : pane->presetTiles())
        EXPECT_FALSE(tile->isSelected());
    EXPECT_TRUE(pane->currentPresetLabel()->parentWidget()->isHidden());
}

TEST_F(SubtitleSettingsPaneTest, AbsentAutoDetectShowsOnAndTheSwitchWritesTheKey)
{
    // A missing key counts as on, so the switch starts checked and the first click stores false.
    ASSERT_FALSE(Preferences::shared().contains(u"multi_subtitle_auto_detect"_s));
    EXPECT_TRUE(pane->autoDetectToggle()->isChecked());
    pane->autoDetectToggle()->click();
    EXPECT_EQ(Preferences::shared().boolValue(u"multi_subtitle_auto_detect"_s), false);
    clickTab(Tab::secondary);
    // The setting is shared by both tabs, so the secondary one shows the switch off too.
    EXPECT_FALSE(pane->autoDetectToggle()->isChecked());
}

}  // namespace
