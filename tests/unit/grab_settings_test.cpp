#include <gtest/gtest.h>

#include "settings/grab_settings.h"

using namespace settings;

TEST(GrabSettings, FirstRunIsConstructionValuesUnderFactoryDefaults) {
    GrabSettings s = ConstructionValues("/home/ann/");
    SetFactoryDefaults(s);
    EXPECT_EQ(s.pagePath, "/home/ann/Quorvane.html");
    EXPECT_EQ(s.outputDir, "/home/ann/");
    EXPECT_EQ(s.pageTitle, "Quorvane - Page Title");
    EXPECT_EQ(s.imageBaseName, "Quorvane");
    EXPECT_EQ(s.addText, 1);
    EXPECT_EQ(s.captionText, kDefaultCaption);
    EXPECT_LE(std::string(kDefaultCaption).size(), 30u);
    EXPECT_EQ(s.addDateStamp, 1);
    EXPECT_EQ(s.textPosition, 2);
    EXPECT_EQ(s.imageSize, 4);
    EXPECT_EQ(s.imageFormat, 0);
    EXPECT_EQ(s.jpegQuality, 60);
    EXPECT_EQ(s.grabForeground, 1);
    EXPECT_EQ(s.rateCount, 20);
    EXPECT_EQ(s.rateUnit, 0);
}

TEST(GrabSettings, FactoryDefaultsLeaveTheLoadedFieldsAlone) {
    GrabSettings s;
    s.pagePath = "/srv/www/cam.html";
    s.outputDir = "/srv/www/";
    s.pageTitle = "Mine";
    s.imageFormat = 1;
    s.jpegQuality = 95;
    s.textPosition = 0;
    s.rateCount = 7;
    SetFactoryDefaults(s);
    EXPECT_EQ(s.pagePath, "/srv/www/cam.html");
    EXPECT_EQ(s.outputDir, "/srv/www/");
    EXPECT_EQ(s.pageTitle, "Mine");
    EXPECT_EQ(s.imageFormat, 1);
    EXPECT_EQ(s.jpegQuality, 95);
    EXPECT_EQ(s.textPosition, 2);
    EXPECT_EQ(s.rateCount, 20);
}

TEST(GrabSettings, DirectoryPartEndsAtTheLastSlash) {
    EXPECT_EQ(DirectoryPart("/srv/www/cam.html"), "/srv/www/");
    EXPECT_EQ(DirectoryPart("/cam.html"), "/");
    EXPECT_EQ(DirectoryPart("cam.html"), "");
    EXPECT_EQ(DirectoryPart(""), "");
    EXPECT_EQ(DirectoryPart("/srv/www/"), "/srv/www/");
}

TEST(GrabSettings, ImageFilePathJoinsFolderBaseAndExtension) {
    GrabSettings s = ConstructionValues("/home/ann/");
    EXPECT_EQ(ImageFilePath(s), "/home/ann/Quorvane.jpg");
    s.imageFormat = 1;
    EXPECT_EQ(ImageFilePath(s), "/home/ann/Quorvane.bmp");
    s.outputDir = "";
    EXPECT_EQ(ImageFilePath(s), "Quorvane.bmp");
    s.imageFormat = 9;  // never indexes past the table
    EXPECT_EQ(ImageFilePath(s), "Quorvane.jpg");
}

TEST(GrabSettings, IntervalIsUnitSecondsTimesCount) {
    struct Case {
        int unit;
        int32_t count;
        int32_t seconds;
    } cases[] = {
        {0, 5, 5},        {1, 5, 300},      {2, 59, 212400}, {3, 366, 31622400},
        {3, 13, 1123200}, {-1, 7, 7},       {4, 7, 7},       {3, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntervalSeconds(c.unit, c.count), c.seconds) << c.unit << " " << c.count;
}

TEST(GrabSettings, OutOfRangeValuesBecomeFactoryDefaults) {
    GrabSettings s = ConstructionValues("/h/");
    SetFactoryDefaults(s);
    EXPECT_FALSE(ReplaceOutOfRangeValues(s));

    s.textPosition = 3;
    s.imageSize = -1;
    s.imageFormat = 2;
    s.rateUnit = 4;
    s.jpegQuality = -5;
    s.grabForeground = 7;
    s.addText = 2;
    s.addDateStamp = -1;
    EXPECT_TRUE(ReplaceOutOfRangeValues(s));
    EXPECT_EQ(s.textPosition, 2);
    EXPECT_EQ(s.imageSize, 4);
    EXPECT_EQ(s.imageFormat, 0);
    EXPECT_EQ(s.rateUnit, 0);
    EXPECT_EQ(s.jpegQuality, 60);
    EXPECT_EQ(s.grabForeground, 1);
    EXPECT_EQ(s.addText, 1);
    EXPECT_EQ(s.addDateStamp, 1);
}
