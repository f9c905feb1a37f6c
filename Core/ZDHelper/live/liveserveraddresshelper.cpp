/*
 * Keeps the user's live stream servers as heap items in servers, owned by this object and freed in
 * clear. The constructor loads them from a binary file in the app data folder. Save writes the
 * whole list back, and the destructor saves again unless the file could not be read and nothing
 * changed. The file holds a 4-byte little-endian FileMagic, then records of four zero-padded UTF-8
 * fields (name, address, key, room URL) and one flag byte. Add uses IsDouble to keep each address
 * and key pair unique.
 */
#include "liveserveraddresshelper.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

#include "cpublic.h"
#include "qmystoredfile.h"
#include "stdafx.h"
#include "vazURIdav.h"

namespace
{

QString fieldText(const char* field)
{
    // Reads at most FieldBytes bytes and stops at the first zero, so a field filled to its end
    // without a terminator is still read.
    return QString::fromUtf8(field, qstrnlen(field, QLiveServerAddressHelper::FieldBytes));
}

// A value that does not fit with its terminator is stored empty, the whole
// field zero.
void appendField(QByteArray& out, const QString& value)
{
    char field[QLiveServerAddressHelper::FieldBytes];
    strcpy_s(field, sizeof(field), value.toUtf8().constData());
    const size_t used = qstrnlen(field, sizeof(field));
    // The bytes after the text are zeroed, so every byte of the written field is defined.
    memset(field + used, 0, sizeof(field) - used);
    out.append(field, sizeof(field));
}

} // namespace

QLiveServerAddressHelper::QLiveServerAddressHelper() : QObject(nullptr)
{
    Load();
}

QLiveServerAddressHelper::~QLiveServerAddressHelper()
{
    // Writing an empty list over a file that could not be read would lose
    // the user's servers; it is kept unless the list was changed.
    const bool changed = m_changed || !servers.isEmpty();
    if (!m_loadFailed || changed)
        Save();
    clear();
}

QString QLiveServerAddressHelper::filePath()
{
    return g_Public.GetAppDatePath() + "/rtmpserver";
}

void QLiveServerAddressHelper::clear()
{
    // Deletes every item before emptying the list, since the list owns them.
    qDeleteAll(servers);
    servers.clear();
}

bool QLiveServerAddressHelper::ParseServers(const QByteArray& bytes, QList<SERVER_ADDRITEM*>& out)
{
    // Fewer than four bytes, or a different magic, rejects the whole file and leaves out as it
    // was.
    if (bytes.size() < 4 || qFromLittleEndian<qint32>(bytes.constData()) != FileMagic)
        return false;
    // Records follow up to the end; a trailing piece is dropped. A record cut
    // right after its four texts has no flag and is dropped as well.
    for (qsizetype offset = 4; bytes.size() - offset >= RecordBytes; offset += RecordBytes) {
        const char* record = bytes.constData() + offset;
        auto* item = new SERVER_ADDRITEM;
        item->name = fieldText(record);
        item->address = fieldText(record + FieldBytes);
        item->key = fieldText(record + 2 * FieldBytes);
        item->roomUrl = fieldText(record + 3 * FieldBytes);
        // The flag byte follows the four fields; any non-zero value means enabled.
        item->enabled = record[4 * FieldBytes] != 0;
        // The caller owns every appended item.
        out.append(item);
    }
    return true;
}

QByteArray QLiveServerAddressHelper::SerializeServers(const QList<SERVER_ADDRITEM*>& list)
{
    QByteArray out;
    char raw[4];
    qToLittleEndian<qint32>(FileMagic, raw);
    out.append(raw, 4);
    for (const SERVER_ADDRITEM* item : list) {
        appendField(out, item->name);
        appendField(out, item->address);
        appendField(out, item->key);
        appendField(out, item->roomUrl);
        out.append(char(item->enabled ? 1 : 0));
    }
    return out;
}

void QLiveServerAddressHelper::Load()
{
    clear();
    m_changed = false;
    m_loadFailed = false;
    QByteArray bytes;
    const QMyStoredFile::ReadResult read =
        QMyStoredFile::Read(filePath(), QMyStoredFile::kDefaultMaxBytes, bytes);
    if (read != QMyStoredFile::ReadResult::Ok) {
        // Only a refused read marks the load failed. Any other unsuccessful result leaves an empty
        // list that may be written at exit.
        m_loadFailed = read == QMyStoredFile::ReadResult::Refused;
        return;
    }
    if (!ParseServers(bytes, servers)) {
        m_loadFailed = true;
        // A file with the wrong header stays on disk until the list is changed or saved.
        AddLog(ZD_LOG_ERROR, "Read " + filePath() + " failed: not a server list.");
    }
}

bool QLiveServerAddressHelper::Save()
{
    // A failed write leaves m_loadFailed as it was.
    if (!QMyStoredFile::Save(filePath(), SerializeServers(servers)))
        return false;
    // The list on disk is now the user's; it is written again at exit.
    m_loadFailed = false;
    return true;
}

void QLiveServerAddressHelper::getStrings(QList<QString>& rows) const
{
    rows.clear();
    for (const SERVER_ADDRITEM* item : servers)
        rows.append(item->name + " (" + item->address + "/" + "*******" + ")");
}

bool QLiveServerAddressHelper::getAt(int index, QString& name, QString& address, QString& key,
                                     bool& enabled, QString& roomUrl) const
{
    if (index < 0 || index >= servers.size())
        return false;
    const SERVER_ADDRITEM* item = servers.at(index);
    name = item->name;
    address = item->address;
    key = item->key;
    enabled = item->enabled;
    roomUrl = item->roomUrl;
    return true;
}

bool QLiveServerAddressHelper::IsDouble(const QString& name, const QString& address,
                                        const QString& key, int skipIndex) const
{
    // Only address and key decide a duplicate; the name plays no part. skipIndex lets an entry
    // under edit match itself, and -1 skips none.
    Q_UNUSED(name);
    for (int i = 0; i < servers.size(); ++i) {
        if (i == skipIndex)
            continue;
        const SERVER_ADDRITEM* item = servers.at(i);
        if (item->address == address && item->key == key)
            return true;
    }
    return false;
}

bool QLiveServerAddressHelper::Add(const QString& name, const QString& address, const QString& key,
                                   bool enabled, const QString& roomUrl)
{
    // Field lengths are not checked here; a text too long for its field is saved empty.
    if (IsDouble(name, address, key, -1))
        return false;
    auto* item = new SERVER_ADDRITEM;
    item->name = name;
    item->address = address;
    item->key = key;
    item->enabled = enabled;
    item->roomUrl = roomUrl;
    servers.append(item);
    m_changed = true;
    return true;
}
