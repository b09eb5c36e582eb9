// The size model's scale rules against the figures they must give.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/editor/ui_size_scales.h"

using namespace OlvarenVesh::UiSize;

TEST(UiSizeScales, FitScaleOfWorkAreas) {
    struct Case {
        int width;
        int height;
        double fit;
    };
    const Case cases[] = {
        {1920, 1040, 1.34},  // usable 1800 × 920
        {0, 0, 2.86},        // unknown work area
        {5000, 5000, 2.86},  // capped to 3840 × 2400
        {1460, 760, 1.0},    // exactly the design plus the margin
        {800, 600, 0.75},    // smaller than the smallest scale
        {-5, 1040, 1.43},    // an unknown width counts as the cap
    };
    for (const Case& c : cases)
        EXPECT_NEAR(workAreaFitScale(c.width, c.height), c.fit, 1e-12) << c.width << "x" << c.height;
    EXPECT_NEAR(fitScale(1340, 640), 1.0, 1e-12);  // a whole step is not lost to rounding
    EXPECT_NEAR(fitScale(2680, 1280), 2.0, 1e-12);
    EXPECT_EQ(usableExtent(0), 0);
    EXPECT_EQ(usableExtent(100), 1);
    EXPECT_EQ(usableExtent(1920), 1800);
}

TEST(UiSizeScales, HostLimitsZoomAndDpi) {
    EXPECT_NEAR(maxScaleFor(1.0, 1920, 1040), 1.34, 1e-12);
    EXPECT_NEAR(maxScaleFor(1.0, 0, 0), 2.0, 1e-12);   // never above 2.0 from the work area
    EXPECT_NEAR(maxScaleFor(2.5, 1920, 1040), 2.5, 1e-12);  // nor below the current scale

    EXPECT_DOUBLE_EQ(zoomForSize(1675, 800), 1.25);
    EXPECT_DOUBLE_EQ(zoomForSize(2000, 640), 1.0);
    EXPECT_DOUBLE_EQ(zoomForSize(0, 640), 1.0);
    EXPECT_DOUBLE_EQ(zoomForSize(1340, -1), 1.0);

    EXPECT_DOUBLE_EQ(autoScaleFromDpi(0), 1.0);
    EXPECT_NEAR(autoScaleFromDpi(144), 1.5, 1e-12);
    EXPECT_NEAR(autoScaleFromDpi(120), 1.25, 1e-12);
    EXPECT_NEAR(autoScaleFromDpi(30), 0.75, 1e-12);
    EXPECT_NEAR(autoScaleFromDpi(std::numeric_limits<double>::quiet_NaN()), 1.0, 1e-12);
}

TEST(UiSizeScales, ConstrainSizeOnAFullHdWorkArea) {
    const double upper = maxScaleFor(1.0, 1920, 1040);
    struct Case {
        int width;
        int height;
        int outWidth;
        int outHeight;
    };
    const Case cases[] = {
        {2000, 640, 1796, 858},   // width dragged past the upper bound
        {1400, 640, 1400, 669},   // width wins
        {1340, 700, 1466, 700},   // height dragged: 700 / 640
        {1340, 640, 1340, 640},   // already the design at a scale within range
        {1675, 800, 1675, 800},
        {500, 239, 1005, 480},    // below the smallest scale
        {0, 0, 1340, 640},        // nothing proposed: the current scale
        {-10, 700, 1340, 640},
    };
    for (const Case& c : cases) {
        const PixelSize out = constrainSize(c.width, c.height, 1.0, upper);
        EXPECT_EQ(out.width, c.outWidth) << c.width << "x" << c.height;
        EXPECT_EQ(out.height, c.outHeight) << c.width << "x" << c.height;
    }
    // A current scale above the limits widens them rather than shrinking the view.
    const PixelSize big = constrainSize(3832, 1830, 2.86, maxScaleFor(2.86, 1920, 1040));
    EXPECT_EQ(big.width, 3832);
    EXPECT_EQ(big.height, 1830);
}
