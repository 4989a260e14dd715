// Environment, path and file services of the platform.
#pragma once

#include "QORPlatformExport.h"
#include "QORResult.h"
#include "QORUnicodeString.h"

// The variable's value, or null when it is unset.
QOR_PLATFORM_API const char* QORGetEnv(const char* name);

// The real path of path (symbolic links and "." and ".." resolved) as a new
// string that the caller deletes, or out left null when the path does not
// resolve. flags is reserved (0). S_OK when out was set, else E_FAIL.
QOR_PLATFORM_API HRESULT QORGetRealPath(const QORUnicodeString& path, QORUnicodeString*& out, int flags);

// The platform's path separator ('/' here).
QOR_PLATFORM_API const char* QORGetPathSeparator();

// Opens a file. Modes: "rb"/"r" read; "wb"/"w" write, created or truncated;
// "ab"/"a" append, created if needed. Opening for writing never follows a
// symbolic link at the last component of the path. On success descriptor
// holds the file's descriptor; on failure it is -1 and the result negative.
QOR_PLATFORM_API HRESULT QORFOpen(const QORUnicodeString& path, const char* mode, int& descriptor);
// Writes size bytes; written receives the count actually written.
QOR_PLATFORM_API HRESULT QORFWrite(int descriptor, const void* buffer, int size, int& written);
// Reads up to size bytes; read receives the count read (0 at the end).
QOR_PLATFORM_API HRESULT QORFRead(int descriptor, void* buffer, int size, int& read);
QOR_PLATFORM_API HRESULT QORFClose(int descriptor);
