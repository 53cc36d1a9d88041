#pragma once

#include <QString>

// Why a password cannot be handed to the client, or an empty text when it can. The client reads
// the password from a line of its input, and the logon check writes it into a connect line in
// double quotes: a line break would end that line and start a client command of the password's
// choosing, a '"' would end the quoting, and no other control character (DEL included) is safe
// there either. Every way a password comes in (the login dialog, the saved accounts, the
// environment, the prompt) asks this before anything reaches a client.
QString PasswordRefusal(const QString& password);
