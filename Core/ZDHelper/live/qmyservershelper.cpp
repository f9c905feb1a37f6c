/*
 * Reads the streaming-service presets: a JSON object whose members are services, each holding a
 * "servers" object that maps server names to addresses. LoadServersFrom turns these into one
 * submenu per service and a flat list of addresses. Each menu action's data is the index of its
 * address in that list, which is how a chosen action leads back to its URL.
 */
#include "qmyservershelper.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>

#include "cpublic.h"
#include "qmystoredfile.h"
#include "screenscale.h"
#include "stdafx.h"
#include "vazURIdav.h"

qmyservershelper::qmyservershelper() = default;

qmyservershelper::~qmyservershelper() = default;

QString qmyservershelper::filePath()
{
    return CPublic::GetResourcePath() + QStringLiteral("/services.xconfig");
}

// Keys are walked from last to first. QJsonObject keys come sorted, so services and servers come
// out in reverse alphabetical order: {"A":…, "B":…} gives B, then A. A service without a "servers"
// object gets no servers, and an address that is not a string becomes empty. why is written only
// on failure.
QList<qmyservershelper::Service> qmyservershelper::ParseServices(const QByteArray& json,
                                                                 QString* why)
{
    QList<Service> services;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        if (why)
            *why = QStringLiteral("not JSON (%1 at byte %2)")
                       .arg(error.errorString())
                       .arg(error.offset);
        return services;
    }
    if (doc.isNull() || !doc.isObject()) {
        if (why)
            *why = QStringLiteral("its top level is not an object");
        return services;
    }
    const QJsonObject top = doc.object();
    const QStringList serviceNames = top.keys();
    for (qsizetype i = serviceNames.size() - 1; i >= 0; --i) {
        Service service;
        service.name = serviceNames.at(i);
        const QJsonObject servers = top.value(service.name).toObject().value("servers").toObject();
        const QStringList serverNames = servers.keys();
        for (qsizetype j = serverNames.size() - 1; j >= 0; --j)
            service.servers.append(
                {serverNames.at(j), servers.value(serverNames.at(j)).toString()});
        services.append(service);
    }
    return services;
}

bool qmyservershelper::LoadServers(QMenu* menu, QList<QString>& urls)
{
    return LoadServersFrom(filePath(), menu, urls);
}

bool qmyservershelper::LoadServersFrom(const QString& path, QMenu* menu, QList<QString>& urls)
{
    // The file ships with the program, but it is still outside bytes: an
    // oversized one is not read into memory.
    QByteArray bytes;
    // A missing file returns false and leaves urls as it was. Any other failure clears urls, logs
    // why and still returns true with nothing added.
    const QMyStoredFile::ReadResult read = QMyStoredFile::Read(path, MaxFileBytes, bytes);
    if (read == QMyStoredFile::ReadResult::Missing) {
        AddLog(ZD_LOG_NORMAL, QStringLiteral("Streaming-service presets: no file %1").arg(path));
        return false;
    }
    urls.clear();
    QString why;
    const QList<Service> services =
        read == QMyStoredFile::ReadResult::Ok ? ParseServices(bytes, &why) : QList<Service>();
    if (read != QMyStoredFile::ReadResult::Ok)
        why = QStringLiteral("it cannot be read (not a regular file, or larger than %1 bytes)")
                  .arg(MaxFileBytes);
    else if (why.isEmpty() && services.isEmpty())
        why = QStringLiteral("it names no service");
    if (!why.isEmpty())
        AddLog(ZD_LOG_NORMAL,
               QStringLiteral("Streaming-service presets %1 not used: %2").arg(path, why));
    for (const Service& service : services) {
        QMenu* sub = menu ? menu->addMenu(service.name) : nullptr;
        if (sub)
            AdjustFonts(sub);
        for (const Server& server : service.servers) {
            if (sub) {
                QAction* action = sub->addAction(server.name);
                // The data is the address's index before it is appended: the third server overall
                // gets 2.
                action->setData(int(urls.size()));
            }
            // Addresses are collected even when no menu is given.
            urls.append(server.address);
        }
    }
    return true;
}
