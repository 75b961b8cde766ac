// clipboard_test.cpp - the Windows clipboard: UTF-8 text round trips through
// UTF-16, types without a format, and 24-bit pictures read top row first.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "console_double.h"
#include "kro/sysmem.h"
#include "platform/win/clipboard.h"

namespace {

std::string read_text(kro_word type)
{
    t_handle h = sysmem_newhandle(0);
    std::string text = sysclipboard_getdata(h, type) == 0 ? std::string(*h, size_t(sysmem_handlesize(h))) : "(none)";
    sysmem_freehandle(h);
    return text;
}

// A packed bitmap of the depth, width and height, rows filled with their
// stored index.
std::vector<char> dib(WORD bits, LONG width, LONG height)
{
    size_t row = (size_t(width) * bits / 8 + 3) & ~size_t(3);
    std::vector<char> block(sizeof(BITMAPINFOHEADER) + row * size_t(height));
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    std::memcpy(block.data(), &header, sizeof header);
    for (LONG r = 0; r < height; ++r)
        std::memset(block.data() + sizeof header + size_t(r) * row, int(r + 1), row);
    return block;
}

TEST(WinClipboard, TextRoundTripsByteForByte)
{
    const char *text = "gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac";
    ASSERT_EQ(sysclipboard_setdata(0, 1, text), 0);
    EXPECT_EQ(read_text(1), std::string(text, std::strlen(text) + 1));  // ends at its zero
    EXPECT_EQ(sysclipboard_available(1), 1);
    EXPECT_EQ(sysclipboard_available(2), 1);  // every text type reads the same text
    EXPECT_EQ(sysclipboard_getdatasize(1) >= kro_int(8 * sizeof(wchar_t)), true);
    EXPECT_EQ(sysclipboard_available(8), 0);
}

TEST(WinClipboard, TypesOutsideTheTableLeaveTheClipboard)
{
    ASSERT_EQ(sysclipboard_setdata(0, 1, "kept"), 0);
    EXPECT_EQ(sysclipboard_format(32), -1);
    EXPECT_EQ(sysclipboard_setdata(4, 32, "lost"), 0);
    EXPECT_EQ(sysclipboard_available(32), 0);
    EXPECT_EQ(read_text(1), std::string("kept", 5));
    EXPECT_EQ(sysclipboard_clear(), 0);
    EXPECT_EQ(sysclipboard_available(1), 0);
    EXPECT_EQ(read_text(1), "(none)");
    EXPECT_EQ(sysclipboard_getdatasize(1), 0);
}

TEST(WinClipboard, PicturesOf24BitsReadTopRowFirst)
{
    std::vector<char> block = dib(24, 3, 2);
    ASSERT_EQ(sysclipboard_setdata(kro_int(block.size()), 8, block.data()), 0);
    EXPECT_EQ(sysclipboard_available(8), 1);
    t_sysclipboard_picture picture;
    ASSERT_EQ(sysclipboard_getpicture(&picture), 0);
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.stride, -12);  // 9 bytes rounded up to a multiple of 4
    EXPECT_EQ(picture.data[0], 2);   // the last stored row comes first
    EXPECT_EQ(picture.data[picture.stride], 1);
    sysmem_freehandle(picture.handle);
}

TEST(WinClipboard, OtherDepthsAndShortBlocksAreRefused)
{
    kro_wintest::console_lines();
    std::vector<char> block = dib(32, 3, 2);
    ASSERT_EQ(sysclipboard_setdata(kro_int(block.size()), 8, block.data()), 0);
    t_sysclipboard_picture picture;
    EXPECT_EQ(sysclipboard_getpicture(&picture), -1);
    EXPECT_EQ(picture.handle, nullptr);
    EXPECT_EQ(kro_wintest::console_lines(),
              std::vector<std::string>{"clipboard_getimage: clipboard image is not 24 bits"});
    block = dib(24, 3, 2);
    block.resize(block.size() - 1);  // one byte short of the last row
    ASSERT_EQ(sysclipboard_setdata(kro_int(block.size()), 8, block.data()), 0);
    EXPECT_EQ(sysclipboard_getpicture(&picture), -1);
    EXPECT_EQ(picture.handle, nullptr);
}

}  // namespace
