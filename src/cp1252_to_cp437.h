// Byte-for-byte ANSI (1252) to OEM (437) table, for platforms without CharToOemBuffA.
#pragma once

extern const unsigned char kCp1252ToCp437[256];
