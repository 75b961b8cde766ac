// menutext.cpp - Windows menu item labels, shortcut texts and accelerators.
#include "shell/win/menutext.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

HACCEL s_accelerators = nullptr;  // the table the message loop translates with
kro_int s_acceleratorcount = 0;

// Appends text to dest (JMENU_LABELMAX bytes) as far as whole bytes fit.
void append(char *dest, const char *text)
{
    // dest must already be terminated and shorter than JMENU_LABELMAX, or the unsigned room below
    // would wrap.
    size_t used = std::strlen(dest);
    size_t room = JMENU_LABELMAX - 1 - used;
    size_t n = std::strlen(text);
    if (n > room)
        n = room;
    std::memcpy(dest + used, text, n);
    dest[used + n] = 0;
}

// The byte length of the UTF-8 character that begins with c.
size_t char_length(unsigned char c)
{
    if (c >= 0xF0)
        return 4;
    if (c >= 0xE0)
        return 3;
    if (c >= 0xC0)
        return 2;
    // Stray continuation bytes count as one, so a scan over malformed text still moves on.
    return 1;
}

}  // namespace

// Builds the label in dest, which needs JMENU_LABELMAX bytes: "Save" with navkey 'S' and character
// shortcut 'S' gives "&Save", a tab, then "Ctrl+S".
void jmenu_getlabelstring(char *dest, kro_int navkey, const char *text, const t_jshortcut *shortcut)
{
    dest[0] = 0;
    if (!text)
        text = "";
    // The match is case-sensitive and takes the first occurrence; when there is none, the text
    // goes in without a mark.
    const char *mark = navkey ? std::strchr(text, char(navkey)) : nullptr;
    if (navkey && mark) {
        char head[JMENU_LABELMAX];
        size_t n = size_t(mark - text);
        if (n > sizeof head - 1)
            n = sizeof head - 1;
        std::memcpy(head, text, n);
        head[n] = 0;
        append(dest, head);
        append(dest, "&");
        append(dest, mark);
    } else {
        append(dest, text);
    }
    if (!shortcut || shortcut->key == 0 || shortcut->kind == JSHORTCUT_NONE)
        return;
    append(dest, "\t");
    if (shortcut->key == 9) {
        append(dest, "Del");
        return;
    }
    if ((shortcut->modifiers & 4) || shortcut->kind == JSHORTCUT_CHAR)
        append(dest, "Ctrl+");
    if (shortcut->modifiers & 1)
        append(dest, "Shift+");
    if (shortcut->modifiers & 2)
        append(dest, "Alt+");
    char key[16];
    if (shortcut->kind == JSHORTCUT_FKEY)
        std::snprintf(key, sizeof key, "F%d", int(shortcut->reserved));
    else
        std::snprintf(key, sizeof key, "%c", char(shortcut->key));
    append(dest, key);
}

// Modifier words are matched in lower case anywhere in the text. "shift F5" gives a function key
// with reserved 5 and modifiers 1; "alt k" gives the character 'k' with modifiers 2.
void jmenu_parseshortcut_win(const char *text, t_jshortcut *out)
{
    *out = {};
    if (!text || !*text)
        return;
    int16_t modifiers = 0;
    if (std::strstr(text, "shift"))
        modifiers |= 1;
    if (std::strstr(text, "alt") || std::strstr(text, "opt"))
        modifiers |= 2;
    const char *f = std::strchr(text, 'F');
    // A capital F at the very end is an ordinary character key. One followed by no number leaves
    // the shortcut empty, with key 0, which the label and accelerator calls skip.
    if (f && f[1]) {
        long number = std::strtol(f + 1, nullptr, 10);
        if (number == 0)
            return;
        out->kind = JSHORTCUT_FKEY;
        out->key = JSHORTCUT_FKEYCODE;
        out->reserved = int16_t(number);
        out->modifiers = modifiers;
        return;
    }
    out->kind = JSHORTCUT_CHAR;
    out->modifiers = modifiers;
    out->key = std::strstr(text, "del") ? 9 : static_cast<unsigned char>(text[std::strlen(text) - 1]);
    if (out->key == 9)
        out->glyph = 23;
}

kro_int jmenu_shortcut_toaccel(const t_jshortcut *shortcut, kro_int id, ACCEL *out)
{
    if (!shortcut || shortcut->key == 0 || shortcut->kind == JSHORTCUT_NONE)
        return 0;
    BYTE flags = FVIRTKEY;
    WORD key = 0;
    if (shortcut->kind == JSHORTCUT_CHAR) {
        flags |= FCONTROL;
        if (shortcut->key == 9) {
            key = VK_DELETE;
        } else {
            // The low byte is the virtual key, the high byte the shift state needed to type the
            // character. Letters ignore that state, so 'S' does not demand Shift; a '+' typed as
            // Shift and '=' must, since the table matches keys, not characters.
            SHORT scan = VkKeyScanA(char(shortcut->key));
            key = LOBYTE(scan);
            if (!std::isalpha(static_cast<unsigned char>(shortcut->key))) {
                BYTE state = HIBYTE(scan);
                if (state & 1)
                    flags |= FSHIFT;
                if (state & 2)
                    flags |= FCONTROL;
                if (state & 4)
                    flags |= FALT;
            }
        }
    } else if (shortcut->kind == JSHORTCUT_FKEY) {
        // VK_F1 is 0x70, so F5 becomes 0x6F + 5 = 0x74.
        key = WORD(0x6F + shortcut->reserved);
    }
    if (shortcut->modifiers & 1)
        flags |= FSHIFT;
    if (shortcut->modifiers & 2)
        flags |= FALT;
    if (shortcut->modifiers & 4)
        flags |= FCONTROL;
    out->fVirt = flags;
    out->key = key;
    out->cmd = WORD(id);
    return 1;
}

// Drops the mnemonic marks and everything from the tab on: "&Save" with a shortcut becomes "Save",
// and "A && B" becomes "A & B", because the character after a mark is copied unexamined.
void jmenu_label_plaintext(const char *label, char *dest)
{
    size_t n = 0;
    for (const char *p = label ? label : ""; *p && *p != '\t' && n < JMENU_LABELMAX - 1; ++p) {
        if (*p == '&' && p[1] && p[1] != '\t')
            ++p;
        dest[n++] = *p;
    }
    dest[n] = 0;
}

void sysmenu_doubleamps(const char *text, char *dest)
{
    size_t n = 0;
    for (const char *p = text ? text : ""; *p;) {
        // strnlen stops at the terminator, so a character cut short at the end of the text is not
        // read past it.
        size_t len = *p == '&' ? 1 : strnlen(p, char_length(static_cast<unsigned char>(*p)));
        size_t need = *p == '&' ? 2 : len;
        // Stops before a character or doubled ampersand that would not fit whole; half a pair
        // would turn into a mnemonic mark.
        if (n + need > JMENU_LABELMAX - 1)
            break;
        if (*p == '&')
            dest[n++] = '&';
        for (size_t i = 0; i < len; ++i)
            dest[n++] = p[i];
        p += len;
    }
    dest[n] = 0;
}

kro_int jmenu_buildaccelerators(const kro_int *ids, const t_jshortcut *shortcuts, kro_int count)
{
    std::vector<ACCEL> entries;
    for (kro_int i = 0; i < count; ++i) {
        ACCEL a;
        if (jmenu_shortcut_toaccel(&shortcuts[i], ids[i], &a))
            entries.push_back(a);
    }
    // Windows makes no table of zero entries, so a null table stands for no shortcuts and is not a
    // failure.
    HACCEL table = entries.empty() ? nullptr : CreateAcceleratorTableA(entries.data(), int(entries.size()));
    if (!entries.empty() && !table)
        return -1;
    // The old table goes only once the new one exists, so a failed build leaves the former
    // shortcuts working. Handles fetched earlier from jmenu_accelerators are invalid after this.
    if (s_accelerators)
        DestroyAcceleratorTable(s_accelerators);
    s_accelerators = table;
    s_acceleratorcount = kro_int(entries.size());
    return 0;
}

// The handle stays owned here: callers must not destroy it and should fetch it anew after each
// build.
HACCEL jmenu_accelerators(kro_int *count)
{
    if (count)
        *count = s_acceleratorcount;
    return s_accelerators;
}
