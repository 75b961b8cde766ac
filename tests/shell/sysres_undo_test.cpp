// sysres_undo_test.cpp - string lists by resource id and the single-level
// undo record with its callback codes and menu texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kro/objnew.h"
#include "kro/sysres.h"
#include "kro/undo.h"
#include "shell/undo_internal.h"
#include "shell/sysres_internal.h"

namespace {

// A string list as plug-ins lay it out: a 16-bit count, then length-prefixed strings.
std::vector<unsigned char> string_list(const std::vector<std::string> &strings)
{
    std::vector<unsigned char> list(2);
    // The count goes in through memcpy in the machine's own byte order, which spares any cast of
    // the byte buffer to a 16-bit pointer.
    int16_t count = int16_t(strings.size());
    std::memcpy(list.data(), &count, 2);
    for (auto &s : strings) {
        // A length takes one byte, so a string here may have at most 255 characters: "left inlet"
        // becomes 10 and its ten characters, "" a lone 0.
        list.push_back(uint8_t(s.size()));
        list.insert(list.end(), s.begin(), s.end());
    }
    return list;
}

TEST(Sysres, StringsAreFetchedByPositionFromOne)
{
    static const std::vector<unsigned char> list = string_list({"left inlet", "", "right outlet"});
    EXPECT_EQ(sysres_addstring(list.data(), 5000), 0);
    struct {
        kro_int n, result;
        // Positions below 1 answer with the first string; 4, one past the end, fails. Position 2
        // holds an empty string, so only the result tells it from a failure.
        const char *text;
    } cases[] = {{2, 0, ""}, {3, 0, "right outlet"}, {4, -1, ""}, {-1, 0, "left inlet"}, {0, 0, "left inlet"}};
    for (auto &c : cases) {
        // The junk shows that the call writes the buffer even when it fails.
        char out[256] = "junk";
        EXPECT_EQ(sysres_getstring(5000, c.n, out), c.result) << c.n;
        EXPECT_STREQ(out, c.text) << c.n;
    }
    char out[256] = "junk";
    EXPECT_EQ(sysres_getstring(4999, 1, out), -1);
    EXPECT_STREQ(out, "");
}

// An owner with one number of state; the record's first data word keeps a saved copy.
struct Owner {
    int state = 0;
    std::vector<std::pair<t_undo *, kro_int>> calls;
};

// Codes other than save and restore are only logged. The copy goes through the record passed in,
// which during an undo is not always the same one.
void callback(void *owner, t_undo *record, kro_int code)
{
    auto *o = static_cast<Owner *>(owner);
    o->calls.push_back({record, code});
    if (code == UNDO_SAVE)
        record->u_data[0] = o->state;
    else if (code == UNDO_RESTORE)
        o->state = record->u_data[0];
}

TEST(Undo, UndoAndRedoAlternateAndNameTheMenuItem)
{
    Owner o;
    t_undo *u = undo_new(&o);
    o.state = 1;
    // Setting the record saves at once, so it must come before the operation: the record holds 1
    // when the state becomes 2.
    undo_set(u, "Paste", callback);
    o.state = 2;  // the operation
    char text[64] = "untouched";
    // The last argument asks for the redo text (1) or the undo text (0); the text stays as it was
    // when the record is in the other state.
    undo_setitem(u, text, 1);
    EXPECT_STREQ(text, "untouched");
    undo_setitem(u, text, 0);
    EXPECT_STREQ(text, "Undo Paste");

    o.calls.clear();
    undo_undo(u);
    EXPECT_EQ(o.state, 1);
    ASSERT_EQ(o.calls.size(), 4u);
    t_undo *fresh = o.calls[0].first;
    EXPECT_NE(fresh, u);
    // The fresh record saves 2 before u restores 1; in the reverse order the 2 would be lost and
    // the redo below could not bring it back.
    std::vector<std::pair<t_undo *, kro_int>> want = {{fresh, 0}, {u, 1}, {fresh, 3}, {u, 2}};
    EXPECT_EQ(o.calls, want);
    std::strcpy(text, "untouched");
    undo_setitem(u, text, 0);
    EXPECT_STREQ(text, "untouched");
    undo_setitem(u, text, 1);
    EXPECT_STREQ(text, "Redo Paste");

    undo_undo(u);
    EXPECT_EQ(o.state, 2);
    undo_setitem(u, text, 0);
    EXPECT_STREQ(text, "Undo Paste");
    object_free(u);
}

TEST(Undo, SettingAgainReleasesTheOldOperationFirst)
{
    Owner o;
    t_undo *u = undo_new(&o);
    undo_set(u, "Cut", callback);
    o.calls.clear();
    undo_set(u, "A name much longer than the thirty-nine characters kept", callback);
    // The old operation gets its code 4 before the new one saves with 0.
    std::vector<std::pair<t_undo *, kro_int>> want = {{u, 4}, {u, 0}};
    EXPECT_EQ(o.calls, want);
    EXPECT_EQ(std::strlen(u->u_name), 39u);
    undo_clear(u);
    char text[64] = "untouched";
    undo_setitem(u, text, 0);
    EXPECT_STREQ(text, "untouched");
    o.calls.clear();
    undo_undo(u);  // nothing to undo
    EXPECT_TRUE(o.calls.empty());
    object_free(u);
    EXPECT_TRUE(o.calls.empty());  // cleared: no release on free
}

}  // namespace
