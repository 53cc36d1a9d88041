/*
 * Prefers the program's own message; the what() of any other exception is read in the local 8-bit
 * encoding.
 */
#include "foundation/TolmarshError.h"

QString ExceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const TolmarshError*>(&e))
        return own->message();
    return QString::fromLocal8Bit(e.what());
}
