/*
 * refpagegen.h - the reference page generator: makes each class's object in
 * a hidden patcher, asks it for its inlet and outlet assistance, documented
 * messages and attributes, and writes a page of the form of refpage.h whose
 * missing texts hold placeholders ("TEXT_HERE", "INLET_NAME", ...). In merge
 * mode the texts a writer filled in are taken from the edited page
 * "<page>_ref.xml" of the edits folder and the finished page
 * "<page>.kroref.xml" is written.
 *
 * The "kro" messages "refgen" and "ref_generate" stay inert; the generator
 * is reached by direct calls and by the documentation tool (docstool.h).
 * Main thread.
 */
#ifndef KRO_REFPAGEGEN_H
#define KRO_REFPAGEGEN_H

#include "kro/xmltree.h"

KRO_EXTERN_C_BEGIN

KRO_EXTERN_C_END

#endif /* KRO_REFPAGEGEN_H */
