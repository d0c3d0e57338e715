// The verbs on stored-data containers: `create`, `list` and `extract`. They read and
// write containers through the file storage component, so they exist in the Windows
// build only.
#pragma once

#include <iosfwd>
#include <string>

#include "SfpTool.h"

// sfp create OUT FILE...: OUT gets the packed container that the component writes for
// the files, each stored under its name without folder, in the order given.
int RunCreate(const Operands& operands, std::ostream& out, std::ostream& err);

// sfp list IN: "packed" or "legacy", then SIZE<TAB>NAME for every record in order. IN
// is a container, a form stream or an executable with a form resource.
int RunList(const Operands& operands, std::ostream& out, std::ostream& err);

// sfp extract IN DIR: writes every stored file of IN into DIR, which is created when
// missing. Stored names come from the file being read, so every one is checked before
// anything is written: one that could lead outside DIR or that Windows cannot hold as
// a plain file name refuses the whole extraction.
int RunExtract(const Operands& operands, std::ostream& out, std::ostream& err);

// Why Windows must not be given name as a file name inside a chosen folder, or empty
// when it may. Name is text of the system code page.
std::string UnsafeStoredName(const std::string& name);
