/*
 * Qt computes the 16-byte digest; its upper-case hex form is copied into the object's own array,
 * so the returned pointer outlives the temporary QByteArray.
 */
#include "core/md5.h"

#include <QByteArrayView>
#include <QCryptographicHash>

const char* utMD5::Digest(const void* bytes, size_t length)
{
    const QByteArray hex = QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(bytes), qsizetype(length)),
                                                    QCryptographicHash::Md5)
                               .toHex()
                               .toUpper();
    for (int i = 0; i < 32; ++i) {
        m_text[i] = hex.at(i);
    }
    m_text[32] = '\0';
    return m_text;
}
