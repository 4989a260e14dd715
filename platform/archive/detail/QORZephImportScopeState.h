// Which import is running, private to the platform library: what a reader
// of resources needs to tell that it is still within the import in which
// it last looked at a file.
#pragma once

class QORZephImportScope;

// The innermost scope, null outside any; constructions receives how many
// scopes were ever made, so that a scope made at the address of an ended
// one is still told apart.
QORZephImportScope* QORCurrentImportScope(unsigned long long& constructions);
