// filterlist.cpp - filter lists and the save dialog's extension swap.
#include "platform/win/filterlist.h"

#include "platform/win/wide.h"
#include "kernel/binbuf_internal.h"

namespace {

std::wstring join(const std::vector<std::string> &suffixes, const wchar_t *separator)
{
    std::wstring out;
    for (size_t i = 0; i < suffixes.size(); ++i) {
        if (i)
            out += separator;
        out += utf8_to_wide(suffixes[i].c_str());
    }
    return out;
}

// The zeros are appended as characters and become part of the string, so size() counts them and
// the list must not be rebuilt from c_str() alone.
void add(std::wstring &list, const std::wstring &description, const std::wstring &pattern)
{
    list += description;
    list += L'\0';
    list += pattern;
    list += L'\0';
}

// The (description, pattern) pairs of a list, in order.
std::vector<std::pair<std::wstring, std::wstring>> pairs(const std::wstring &list)
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    size_t at = 0;
    // An empty description marks the end of the list. A pair that lacks one of its zeros is
    // dropped.
    while (at < list.size() && list[at]) {
        size_t end = list.find(L'\0', at);
        if (end == std::wstring::npos)
            break;
        std::wstring description = list.substr(at, end - at);
        size_t pend = list.find(L'\0', end + 1);
        if (pend == std::wstring::npos)
            break;
        out.emplace_back(description, list.substr(end + 1, pend - end - 1));
        at = pend + 1;
    }
    return out;
}

}  // namespace

std::wstring filterlist_build(const std::vector<t_filtertype> &types, bool alldocuments)
{
    std::wstring list;
    add(list, L"All Files (*.*)", L"*.*");
    if (alldocuments) {
        std::vector<std::string> all;
        for (const t_filtertype &t : types)
            all.insert(all.end(), t.suffixes.begin(), t.suffixes.end());
        add(list, L"All Documents (*" + join(all, L", ") + L")", L"*" + join(all, L";*"));
    }
    // A type without suffixes gets no entry, so the entries after it move up by one place.
    for (const t_filtertype &t : types) {
        if (t.suffixes.empty())
            continue;
        std::wstring description;
        if (!t.description.empty()) {
            description = utf8_to_wide(t.description.c_str());
        } else {
            // Without a description the type code is spelled out, highest byte first: 0x54455854
            // becomes "TEXT Files".
            char code[5] = {char(t.type >> 24), char(t.type >> 16), char(t.type >> 8), char(t.type), 0};
            description = utf8_to_wide(code) + L" Files";
        }
        add(list, description + L" (*" + join(t.suffixes, L", *") + L")", L"*" + join(t.suffixes, L";*"));
    }
    // Together with the zero after the last pattern this makes the double zero at which the
    // dialogs stop reading.
    list += L'\0';
    return list;
}

int filterlist_index(const std::vector<t_filtertype> &types, t_fourcc type)
{
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].type == type)
            return int(i) + 2;
    return 1;
}

std::wstring filterlist_typechanged(const std::wstring &path, const std::wstring &list, int index,
                                    const std::wstring &defext)
{
    // Picking "*.json" for "C:\a\song.txt", with "*.txt" also in the list, cuts ".txt", adds
    // ".json" and returns "song.json".
    auto entries = pairs(list);
    if (index < 1 || size_t(index) > entries.size())
        return std::wstring();
    const std::wstring &pattern = entries[size_t(index) - 1].second;
    if (pattern.empty())
        return std::wstring();
    std::wstring base = path;
    size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos) {
        std::wstring extension = path.substr(dot);
        if (pattern.find(extension) != std::wstring::npos)
            return std::wstring();
        // Only an extension that some entry of the list knows is cut. Otherwise the dot counts as
        // part of the name: "mix.v2" becomes "mix.v2.txt", not "mix.txt".
        for (const auto &entry : entries)
            if (entry.second.find(extension) != std::wstring::npos) {
                base = path.substr(0, dot);
                break;
            }
    }
    std::wstring extension;
    // The default extension wins if the picked pattern contains it. Otherwise the first suffix of
    // the pattern is used, so "*.txt;*.text" gives "txt".
    if (!defext.empty() && pattern.find(defext) != std::wstring::npos) {
        extension = defext;
    } else {
        std::wstring first = pattern.substr(0, pattern.find(L';'));
        size_t at = first.find(L'.');
        extension = at == std::wstring::npos ? first : first.substr(at + 1);
        // A wildcard such as "*.*" names no extension, so picking All Files leaves the name alone.
        if (extension.empty() || extension[0] == L'*')
            return std::wstring();
    }
    base += L'.';
    base += extension;
    size_t slash = base.rfind(L'\\');
    return slash == std::wstring::npos ? base : base.substr(slash + 1);
}
