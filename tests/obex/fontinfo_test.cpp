// fontinfo_test.cpp - legacy font numbers and names, imported sizes, and
// text in legacy encodings converted and re-read as UTF-8.
#include "kro/fontinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/krocontrol_internal.h"
#include "kro/charset.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "obex/charset_internal.h"
#include "obex/fontinfo_internal.h"

namespace fontinfo_test {
namespace {

using kro_test::console_texts;

namespace {

// Starts the kernel before the font table and then discards the console lines posted so far, so a
// test that counts lines sees just its own.
class FontinfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        fontinfo_init();
        console_texts();
    }
};

TEST_F(FontinfoTest, NumbersNameTheirFontsAndOthersNameArial)
{
    struct Case {
        kro_int number;
        const char *name;
    };
    // Numbers without a row, such as 30000 and the negative -5, fall back to Arial and do not
    // fail.
    for (Case c : {Case{3, "Geneva"}, Case{4, "Courier New"}, Case{139, "Arial"}, Case{2, "Times New Roman"},
                   Case{148, "Arial Black"}, Case{315, "WST_Span"}, Case{30000, "Arial"}, Case{-5, "Arial"}})
        EXPECT_EQ(fontinfo_getname(c.number), gensym(c.name)) << c.number;
}

TEST_F(FontinfoTest, NamesGiveTheirLastNumberInAnyCaseAndOthersZero)
{
    struct Case {
        const char *name;
        kro_int number;
    };
    // The lookups are not inverse: 148 names Arial Black, yet that name gives 12077, the last
    // number listed for it. An unknown name gives 0.
    for (Case c : {Case{"ARIAL", 139}, Case{"Arial Black", 12077}, Case{"geneva", 3},
                   Case{"baskerville old face", 152}, Case{"No Such Font", 0}})
        EXPECT_EQ(fontinfo_getnumber(gensym(c.name)), c.number) << c.name;
}

TEST_F(FontinfoTest, AddedRowsReplaceEarlierOnes)
{
    fontinfo_add(nullptr, 30001, gensym("Kro Test Face"));
    EXPECT_EQ(fontinfo_getname(30001), gensym("Kro Test Face"));
    EXPECT_EQ(fontinfo_getnumber(gensym("kro test face")), 30001);
}

TEST_F(FontinfoTest, ImportedSizesFollowTheImportScale)
{
    // The scale is global, so it is put back before the test ends. With 1.5 a size of 12 becomes
    // 18.
    double saved = g_kro_importfontscale.load();
    g_kro_importfontscale = 1.5;
    EXPECT_DOUBLE_EQ(fontinfo_getsize(12), 18.0);
    g_kro_importfontscale = saved;
    EXPECT_DOUBLE_EQ(fontinfo_getsize(9), 9.0 * saved);
}

TEST_F(FontinfoTest, LegacyEncodingsConvertToUtf8)
{
    char *out = nullptr;
    EXPECT_EQ(fontinfo_convert(nullptr, "caf\x8e", 4, 0, &out), 0);
    EXPECT_STREQ(out, "caf\xc3\xa9");
    sysmem_freeptr(out);
    EXPECT_EQ(fontinfo_convert(nullptr, "\x82\xa0", 2, 1, &out), 0);  // Japanese
    EXPECT_STREQ(out, "\xe3\x81\x82");
    sysmem_freeptr(out);
    // The result tells three outcomes apart: 0 for a full conversion, 1 here where "?" replaces
    // the incomplete character, and a negative value for the unknown encoding 999, which gives no
    // text to free.
    EXPECT_EQ(fontinfo_convert(nullptr, "a\x82", 2, 1, &out), 1);  // a lone lead byte
    EXPECT_STREQ(out, "a?");
    sysmem_freeptr(out);
    EXPECT_LT(fontinfo_convert(nullptr, "abc", 3, 999, &out), 0);
    EXPECT_EQ(out, nullptr);
    std::vector<std::string> lines = console_texts();
    // One line for four calls: the failed conversion is reported, the one with a replaced
    // character is not.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("converting text"), std::string::npos);
}

TEST_F(FontinfoTest, TextReadAsMacRomanIsReadAgainInItsOwnEncoding)
{
    // The Japanese bytes 82 A0 once taken for Mac Roman.
    kro_int length = 0;
    // Mac Roman reads the two bytes as two separate characters, which take five bytes in UTF-8.
    // The reconversion has to undo this before it can read 82 A0 as one Japanese character.
    char *misread = charset_macromantoutf8("\x82\xa0", 2, &length);
    ASSERT_NE(misread, nullptr);
    t_handle h = sysmem_newhandle(0);
    sysmem_ptrandhand(misread, h, length);
    // Adds the terminating zero byte, since the first append brought in just the length bytes of
    // text.
    sysmem_ptrandhand("", h, 1);
    EXPECT_GE(fontinfo_reconverthandle(nullptr, h, 1), 0);
    EXPECT_STREQ(*h, "\xe3\x81\x82");
    sysmem_freehandle(h);
    sysmem_freeptr(misread);
}

}  // namespace

}  // namespace
}  // namespace fontinfo_test
