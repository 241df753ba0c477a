#pragma once

#include "browser/BrowserValueTypes.h"

#include <QString>

// What a favourite editor works on: a stored favourite, or the page that is open now.
struct BookmarkEditorMode {
    enum class Kind { edit, newCurrentPage };
    Kind kind = Kind::newCurrentPage;
    BrowserBookmark bookmark;  // for edit

    static BookmarkEditorMode edit(const BrowserBookmark& bookmark) { return {Kind::edit, bookmark}; }
    static BookmarkEditorMode newCurrentPage() { return {Kind::newCurrentPage, {}}; }
};

// What a domain-rule editor works on: a new rule starting from a domain (maybe empty), or an
// entry of the allowed or the blocked list.
struct DomainRuleEditorMode {
    enum class Kind { newRule, editAllowed, editBlocked };
    Kind kind = Kind::newRule;
    QString domain;

    static DomainRuleEditorMode newRule(const QString& domain) { return {Kind::newRule, domain}; }
    static DomainRuleEditorMode editAllowed(const QString& domain) { return {Kind::editAllowed, domain}; }
    static DomainRuleEditorMode editBlocked(const QString& domain) { return {Kind::editBlocked, domain}; }
};
