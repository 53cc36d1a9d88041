#pragma once

// libxml2 converts the encodings of XML documents through iconv where it has it. Built for Windows
// it has none, and so knows no Chinese encodings: these handlers give it GB2312, GBK and GB18030
// through the system's code pages 936 and 54936 instead.
//
// GB2312 is kept to GB2312 itself, the part of code page 936 in rows and cells A1-F7 and A1-FE
// without the user-defined area, in both directions: a character outside it is written as a
// character reference, so a file written on Windows reads the same everywhere, and bytes outside it
// fail the read (as iconv's GB2312 fails them), so UTF-8 under a GB2312 declaration is recognised
// as such instead of being read as GBK.
namespace XmlCodePageHandler {

// Makes the handlers known to libxml2, once per process, before the first document that needs
// them. Does nothing where libxml2 has iconv.
void RegisterOnce();

} // namespace XmlCodePageHandler
