/*
 * Keeps the text also as UTF-8, so what() returns a pointer that stays valid while the exception
 * lives.
 */
#include "classifier/CortexException.h"

CortexException::CortexException(const QString &message) : m_message(message), m_utf8(message.toUtf8())
{
}
