/* menulabel.h - a Windows menu item's label as the user sees it, for the
   test externals that read the program's menus (menutitles, menuprobe). */
#ifndef KRO_TEST_MENULABEL_H
#define KRO_TEST_MENULABEL_H

/* The text as shown: "&&" is one "&", a single "&" marks the next letter.
   out has room for the label. */
static void plain(const char *label, char *out)
{
    for (; *label; label++) {
        if (*label == '&' && label[1] != '&')
            continue;
        if (*label == '&')
            label++;
        *out++ = *label;
    }
    *out = 0;
}

#endif
