// xmltreedoc.h - a fixture holding an empty XML document and a private
// folder for its files, with helpers to build nodes, write and parse.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/xmltree.h"
#include "support/kernel_env.h"
#include "obex/xmltree_internal.h"

namespace kro_test {

class XmltreeDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        consolequeue_takelines();
        doc = xmltree_document_new();
        ASSERT_NE(doc, nullptr);
        char tmpl[] = "/tmp/xmltree_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
    }

    void TearDown() override
    {
        object_free(doc);
        std::filesystem::remove_all(folder);
    }

    // The texts of the console lines posted since the last call.
    static std::vector<std::string> lines()
    {
        std::vector<std::string> texts;
        for (const t_console_line &line : consolequeue_takelines())
            texts.push_back(line.text);
        return texts;
    }

    t_xmltree_node *element(const char *tag)
    {
        return &xmltree_document_createelement(doc, gensym(tag))->xe_node;
    }

    t_xmltree_node *text(const char *data) { return &xmltree_document_createtextnode(doc, data)->xc_node; }

    // Writes doc to a file in the test folder; the write's result and the file's bytes.
    kro_int write(const std::string &name, std::string *bytes, t_xmltree_document *which = nullptr)
    {
        t_atom a;
        std::string path = folder + "/" + name;
        atom_setsym(&a, gensym(path.c_str()));
        kro_int result = xmltree_document_write(which ? which : doc, nullptr, 1, &a);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        *bytes = all.str();
        return result;
    }

    kro_int parse(const std::string &xml)
    {
        return xmltree_document_read_frombuffer(doc, xml.data(), kro_int(xml.size()));
    }

    t_xmltree_document *doc = nullptr;
    std::string folder;  // private folder of this test, removed afterwards
};

}  // namespace kro_test
