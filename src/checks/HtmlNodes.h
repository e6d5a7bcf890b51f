#pragma once

#include <QString>

#include <libxml/tree.h>

// What the page readers (the live-link check, the finder's contacts) ask of libxml2's HTML nodes.
namespace htmlnodes {

// An element of that tag name; HTML's tag names do not care about case.
inline bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->name &&
           xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// An attribute's value, empty when the element has none.
inline QString attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return QString();
    const QString out = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

} // namespace htmlnodes
