#pragma once
// Where the offers site and the publisher live: the one place that names
// their hosts. A run takes its addresses from a Hosts value, which tests
// point at a server of their own.

#include <QString>

namespace import {

struct Hosts {
    QString french;    // the site's French host, no final "/"
    QString belgian;   // the site's Belgian host
    QString forum;     // the forum host
    QString publisher; // our endpoint serving the redirection files

    // Where the record files lie when no redirection file says otherwise.
    QString defaultSiteBase() const { return french + "/pvd"; }
    QString forumAddress() const { return forum + "/"; }
};

// The hosts of the real site, reached over plain HTTP.
inline Hosts siteHosts() {
    return {QStringLiteral("http://www.quozelt.fr"), QStringLiteral("http://www.quozelt.be"),
            QStringLiteral("http://forum.quozelt.fr"),
            QStringLiteral("http://www.palvoritenda.fr")};
}

} // namespace import
