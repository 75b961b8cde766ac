// patcherjson.h - the text of a generated patcher dictionary: boxes of the
// "newobj" class laid out in a grid of 40 a row, cords (from outlet 0 to
// inlet 0 unless said), written in the document's JSON form. For tests
// that make large documents.
#pragma once

#include <string>
#include <vector>

namespace kro_test {

class PatcherJson {
public:
    // Adds a box of the text (extra: more keys, each after a comma) -> its number.
    int box(const std::string &text, const std::string &extra = "")
    {
        const int n = int(boxes_.size()) + 1;
        boxes_.push_back("{\"box\":{\"id\":\"obj-" + std::to_string(n) + "\",\"kroclass\":\"newobj\",\"text\":\"" + text +
                         "\",\"patching_rect\":[" + std::to_string(n % 40 * 50) + ".0," + std::to_string(n / 40 * 30) +
                         ".0,45.0,22.0]" + extra + "}}");
        return n;
    }
    void cord(int from, int to) { cord(from, 0, to, 0); }
    void cord(int from, int outlet, int to, int inlet)
    {
        lines_.push_back("{\"patchline\":{\"source\":[\"obj-" + std::to_string(from) + "\"," + std::to_string(outlet) +
                         "],\"destination\":[\"obj-" + std::to_string(to) + "\"," + std::to_string(inlet) + "]}}");
    }
    int count() const { return int(boxes_.size()); }
    // The dictionary's text with the rectangle given; extra: more keys, each after a comma.
    std::string text(const std::string &rect, const std::string &extra = "") const
    {
        std::string text = "{\"fileversion\":1,\"rect\":[" + rect + "]" + extra + ",\"boxes\":[";
        for (size_t i = 0; i < boxes_.size(); i++)
            text += (i ? "," : "") + boxes_[i];
        text += "],\"lines\":[";
        for (size_t i = 0; i < lines_.size(); i++)
            text += (i ? "," : "") + lines_[i];
        return text + "]}";
    }

private:
    std::vector<std::string> boxes_;  // box records in order
    std::vector<std::string> lines_;  // cord records in order
};

}  // namespace kro_test
