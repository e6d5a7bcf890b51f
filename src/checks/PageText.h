#pragma once

#include <QByteArray>
#include <QString>

// A page as a browser reads it: the character set from a byte order mark, else the Content-Type
// header, else a <meta charset> near the top, else UTF-8 when the bytes are valid UTF-8 and
// Windows-1252 when they are not.
QString decodePage(const QByteArray& body, const QByteArray& contentType);
// The character set decodePage settles on, as a name QStringDecoder knows ("UTF-8", "windows-1251").
QByteArray pageCharset(const QByteArray& body, const QByteArray& contentType);

// The address a <meta http-equiv="refresh" content="N; url=..."> near the top of the page sends a
// browser to, resolved against the page's own address; empty when there is none or it is no
// http or https address.
QString metaRefreshTarget(const QByteArray& body, const QString& pageUrl);
