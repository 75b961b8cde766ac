// filterlist_test.cpp - the file dialogs' filter lists and the extension the
// save dialog gives the name when another type is picked.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/filterlist.h"
#include "support/filterstrings.h"

namespace {

const t_fourcc JSON = 0x4A534F4E, TEXT = 0x54455854, NONE = 0x4E4F4E45;

std::vector<t_filtertype> types()
{
    return {{JSON, {".kropat", ".krohelp"}, "Patcher"}, {NONE, {}, "Nothing"}, {TEXT, {".txt", ".help"}, ""}};
}

TEST(WinFilterList, OpenListHasAllDocumentsAndOneEntryPerTypeWithSuffixes)
{
    EXPECT_EQ(filterlist_build(types(), true),
              list_of({L"All Files (*.*)", L"*.*", L"All Documents (*.kropat, .krohelp, .txt, .help)",
                       L"*.kropat;*.krohelp;*.txt;*.help", L"Patcher (*.kropat, *.krohelp)", L"*.kropat;*.krohelp",
                       L"TEXT Files (*.txt, *.help)", L"*.txt;*.help"}));
    EXPECT_EQ(filterlist_build({}, false), list_of({L"All Files (*.*)", L"*.*"}));
}

TEST(WinFilterList, IndexCountsOneEntryPerListedType)
{
    EXPECT_EQ(filterlist_index(types(), JSON), 2);
    EXPECT_EQ(filterlist_index(types(), TEXT), 4);
    EXPECT_EQ(filterlist_index(types(), 0x58585858), 1);
}

TEST(WinFilterList, PickingATypeSwapsTheExtension)
{
    std::vector<t_filtertype> save = {{JSON, {".kropat"}, ""}, {TEXT, {".txt"}, ""}};
    std::wstring list = filterlist_build(save, false);  // All Files, JSON, TEXT
    struct Case {
        const wchar_t *path;
        int index;
        const wchar_t *defext;
        const wchar_t *name;
    } cases[] = {
        {L"C:\\p\\patch.kropat", 3, L"", L"patch.txt"},
        {L"C:\\p\\patch.kropat", 1, L"", L""},  // All Files: nothing changes
        {L"C:\\p\\patch.old", 3, L"", L"patch.old.txt"},
        {L"C:\\p\\patch.txt", 3, L"", L""},     // already the type's extension
        {L"C:\\p\\patch", 2, L"kropat", L"patch.kropat"},
        {L"C:\\p\\patch.txt", 2, L"txt", L"patch.kropat"},  // a default outside the pattern is not used
        {L"C:\\p\\patch.txt", 9, L"", L""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterlist_typechanged(c.path, list, c.index, c.defext), c.name) << c.path << " " << c.index;
}

}  // namespace
