// commentdefaults_test.cpp - object defaults reaching boxes: a class's named
// defaults become entries and fill its prototype, a new comment box takes
// the current defaults, a box read with its own values keeps them, boxes at
// the old default follow a change, records leave defaults out, and the
// defaults file's values reach new boxes and are written back unchanged.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../patcher/jpatcherdoc_fixture.h"
#include "kro/defaults.h"
#include "kro/dictext.h"
#include "kro/jgraphics.h"
#include "kro/objmethod.h"
#include "kro/textprefs.h"
#include "patcher/commentbox.h"
#include "support/console.h"
#include "obex/json_internal.h"
#include "settings/defaults_internal.h"
#include "kernel/textprefs_internal.h"

namespace kro_test {
namespace {

// Follows colour defaults from the shared defaults object to comment boxes and back to disk.
// set_default writes an entry on defaults_getinstance, comment builds a box from JSON, and colour
// reads the result as four components from either a box or the defaults object. The entries
// outlive a test, so the fixture resets them in TearDown. The class must be registered before its
// entries can be read, which is why SetUp calls jcomment_initclass first.
std::vector<double> colour(t_object *o, const char *name)
{
    // Components start at -1, which no expected colour contains, so an attribute that fails to
    // read cannot pass for black or transparent.
    double c[4] = {-1, -1, -1, -1};
    object_attr_getdouble_array(o, S(name), 4, c);
    return {c[0], c[1], c[2], c[3]};
}

void set_default(const char *name, std::vector<double> v)
{
    std::vector<t_atom> av(v.size());
    for (size_t i = 0; i < v.size(); i++)
        atom_setfloat(&av[i], v[i]);
    // Writing through the attribute, and not to storage directly, is what lets existing boxes hear
    // of the change.
    object_attr_setvalueof(defaults_getinstance(), S(name), kro_int(av.size()), av.data());
}

class CommentDefaults : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        jcomment_initclass();
        jsonreader_initclass();
        jsonwriter_initclass();
    }
    // The reset comes before DocTest::TearDown because the defaults object is shared: a colour
    // left changed here would reach the boxes of the next test.
    void TearDown() override
    {
        // Every entry back at its factory value for the next test.
        object_method_typed(defaults_getinstance(), S("defaultdefaults"), 0, nullptr, nullptr);
        DocTest::TearDown();
    }
    // The extra keys are pasted in just before the closing brace, so a non-empty argument must
    // begin with a comma, as in the calls below.
    t_object *comment(const std::string &keys = "")
    {
        return reinterpret_cast<t_object *>(box_from_json(
            patcher, R"({"kroclass": "comment", "text": "hi", "patching_rect": [0, 0, 80, 20])" + keys + "}"));
    }
};

TEST_F(CommentDefaults, TheClassRegistersItsNamedDefaultsAndFillsItsPrototype)
{
    t_object *entry = object_attr_get(defaults_getinstance(), S("comment_textcolor"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(object_attr_getsym(entry, S("label")), S("Text Color (comment)"));
    EXPECT_EQ(colour(defaults_getinstance(), "comment_bgcolor"), (std::vector<double>{1, 1, 1, 0}));
    t_dictionary *proto = dictionary_prototypefromclass(class_findbyname(_common_symbols->s_box, S("comment")));
    // value_of gives one "type:value" string per atom, so the atom types are checked along with
    // the numbers.
    EXPECT_EQ(value_of(proto, "textcolor"), (std::vector<std::string>{"float:0", "float:0", "float:0", "float:1"}));
    EXPECT_EQ(value_of(proto, "hidden"), (std::vector<std::string>{"long:0"}));  // a plain "default"
    // Nothing registers an attribute marked "nodefaultname".
    t_class *c = class_new("defaultsless", nullptr, nullptr, sizeof(TestBox), nullptr, 0);
    // The same attribute first gets a default name with a value and is then marked as having none.
    // The mark keeps it out of the defaults object, but its four components still reach the
    // prototype.
    jbox_initclass(c, JBOX_CLASS_COLOR);
    class_attr_addattr_parse(c, "color", "defaultname", _common_symbols->s_atom, 0, "0. 1. 0. 1.");
    class_attr_addattr_parse(c, "color", "nodefaultname", _common_symbols->s_long, 0, "1");
    class_register(_common_symbols->s_box, c);
    EXPECT_EQ(object_attr_get(defaults_getinstance(), S("defaultsless_color")), nullptr);
    EXPECT_EQ(value_of(dictionary_prototypefromclass(c), "color").size(), 4u);
}

TEST_F(CommentDefaults, ANewBoxTakesTheDefaultsAndABoxReadWithItsOwnValuesKeepsThem)
{
    t_object *plain = comment();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(colour(plain, "textcolor"), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(colour(plain, "bgcolor"), (std::vector<double>{1, 1, 1, 0}));
    // Changed after plain was made and before fresh is, so only boxes made from here on can show
    // these values at creation.
    set_default("comment_textcolor", {1, 0, 0, 1});
    set_default("comment_bgcolor", {0.5, 0.5, 0.5, 1});
    t_object *fresh = comment();
    EXPECT_EQ(colour(fresh, "textcolor"), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(colour(fresh, "bgcolor"), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    // Both colours differ from the factory values and from the defaults just set, so neither
    // source can be mistaken for the box's own values.
    t_object *own = comment(R"(, "textcolor": [0, 0, 1, 1], "bgcolor": [0, 1, 0, 1])");
    EXPECT_EQ(colour(own, "textcolor"), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(colour(own, "bgcolor"), (std::vector<double>{0, 1, 0, 1}));
}

TEST_F(CommentDefaults, BoxesAtTheOldDefaultFollowAChangeAndRecordsLeaveDefaultsOut)
{
    t_object *plain = comment();
    t_object *own = comment(R"(, "textcolor": [0, 0.5, 0, 1])");
    // plain still has the old default and moves to red; own has a colour that never matched the
    // default, so it stays green.
    set_default("comment_textcolor", {1, 0, 0, 1});
    EXPECT_EQ(colour(plain, "textcolor"), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(colour(own, "textcolor"), (std::vector<double>{0, 0.5, 0, 1}));

    t_dictionary *r = record_of(reinterpret_cast<t_jbox *>(plain));
    // An empty result means that the key is missing. plain is now red, but red is the current
    // default, so it is left out of the record.
    EXPECT_TRUE(value_of(r, "textcolor").empty());
    EXPECT_TRUE(value_of(r, "bgcolor").empty());
    const char *text = nullptr;
    ASSERT_EQ(dictionary_getstring(r, S("text"), &text), 0);
    EXPECT_STREQ(text, "hi");
    // The record belongs to the caller, which frees it before asking for the next one.
    object_free(r);
    r = record_of(reinterpret_cast<t_jbox *>(own));
    EXPECT_EQ(value_of(r, "textcolor").size(), 4u);
    object_free(r);

    // Going back to the factory values counts as a change like any other: plain returns to black
    // and own is again left alone.
    object_method_typed(defaults_getinstance(), S("defaultdefaults"), 0, nullptr, nullptr);
    EXPECT_EQ(colour(plain, "textcolor"), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(colour(own, "textcolor"), (std::vector<double>{0, 0.5, 0, 1}));
}

TEST_F(CommentDefaults, TheDefaultsFileReachesNewBoxesAndIsWrittenBackUnchanged)
{
    char pattern[] = "/tmp/kro_commentdefaults_XXXXXX";
    // mkdtemp writes the final name into pattern, so that has to be a writable array and not a
    // string literal.
    const std::string root = mkdtemp(pattern);
    textpreferences_setfolder(root.c_str());
    std::filesystem::create_directory(root + "/" TEXTPREFS_APPFOLDER);
    const std::string file = root + "/" TEXTPREFS_APPFOLDER "/defaults.krodefaults";
    // No class registers zzq_kept; it stands for an entry that must survive the round trip even
    // though nothing claims it.
    const std::string text = R"({"defaults":{"comment_bgcolor":[0.5,0.25,0.0,1.0],"zzq_kept":3}})";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // defaults_startup reads it.
    std::ofstream(file) << text;
    defaults_startup();
    EXPECT_EQ(colour(comment(), "bgcolor"), (std::vector<double>{0.5, 0.25, 0, 1}));
    EXPECT_EQ(defaults_shutdown(), 0);
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    std::string written;
    // Whitespace is removed so that the writer's indentation does not matter to the length and
    // text comparisons below.
    for (char ch : s.str())
        if (!std::isspace(static_cast<unsigned char>(ch)))
            written += ch;
    // The folder setting is global and must stop pointing at the directory before it is removed.
    textpreferences_setfolder(nullptr);
    std::filesystem::remove_all(root);
    // Every entry comes back as it was; the order of the entries is not kept
    // (an entry made again when its class registers goes last).
    EXPECT_EQ(written.size(), text.size());
    // Equal length plus both entries present shows that nothing was added or lost, without
    // depending on their order.
    EXPECT_NE(written.find(R"("comment_bgcolor":[0.5,0.25,0.0,1.0])"), std::string::npos) << written;
    EXPECT_NE(written.find(R"("zzq_kept":3)"), std::string::npos) << written;
}

}  // namespace
}  // namespace kro_test
