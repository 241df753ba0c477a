#include "ui/player/TurningIndicator.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class Probe : public TurningIndicator {
public:
    using TurningIndicator::TurningIndicator;
    using TurningIndicator::angle;

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

// It turns in its steps while shown, within a full turn, and stands still while hidden.
TEST(TurningIndicatorTest, TurnsOnlyWhileShown)
{
    Probe probe(10, 20, 150, nullptr);
    EXPECT_EQ(probe.size(), QSize(10, 10));
    QTest::qWait(50);
    EXPECT_EQ(probe.angle(), 0) << "never shown";

    probe.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.angle() == 300; }, 5000)) << "150, then 300";
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.angle() == 90; }, 5000)) << "450 is 90 within a turn";

    probe.hide();
    const int stopped = probe.angle();
    QTest::qWait(60);
    EXPECT_EQ(probe.angle(), stopped);

    probe.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.angle() != stopped; }, 5000)) << "shown again, it turns again";
}
