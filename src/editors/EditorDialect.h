#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class TEditorHost;
class TMyCommunication;
class TNode;

// What the editor frames do differently in the Korvel code base and in Lunor, as data.
struct TEditorRules
{
    // Texts come from the dictionary (Korvel, Varnex) or are the fixed English defaults (Lunor).
    bool Translated = true;
    // Flows and volumes are shown in the units the meter displays, converted from its base units;
    // otherwise a value is the meter's integer under the unit name of the node's own code.
    bool ConvertUnits = true;
    // Titles name a node by its text in the current language, else by its Name.
    bool LanguageTitles = true;
    // The numeric editor reports its read in its status ("Read OK", "Read failed"); otherwise the
    // status keeps its "Unknown" until a write.
    bool ReportRead = true;
    // The numeric and selection editors act on the key they wrote (unit number, communication
    // settings, user password); otherwise the dialect's Written() acts on the address.
    bool KeyedWriteEffects = true;
    // A command asks Yes or No first, and the restart command restarts the program.
    bool ConfirmCommands = true;
    // A memory command whose module query was aborted is not sent.
    bool AbortedModuleQueryStops = false;
    // The four-value editor's second caption is the first string of text list 1 whatever its unit;
    // otherwise a unit without a name gives the node's text instead.
    bool SecondCaptionFromList = false;
    // Characters a password may have.
    int PasswordLength = 8;
};

// How the editor frames reach a node's values on the meter, and the rules above. The Korvel code
// base addresses a value by the register number the node holds and refuses the proprietary
// protocol; Lunor addresses it by key through the address map on every protocol and reacts to a
// written address.
class TEditorDialect
{
public:
    explicit TEditorDialect(const TEditorRules &rules = {}) : m_rules(rules) {}
    virtual ~TEditorDialect() = default;

    const TEditorRules &Rules() const { return m_rules; }

    // The link address (counted from 0) of value 1..4 of node.
    virtual int Address(const TNode &node, int value) const;
    virtual bool Read(TMyCommunication &link, int address, int32_t &value) const;
    virtual bool Write(TMyCommunication &link, int address, int32_t value) const;
    // After a successful write of a node's value at address.
    virtual void Written(TEditorHost &host, TMyCommunication &link, int address) const;

    // Hands the typed password of a password node to the meter: true when it is accepted. Raises
    // an EToolError with the text to show when the meter cannot be asked.
    virtual bool SubmitPassword(TMyCommunication &link, const TNode &node, const QString &typed) const;
    // Tells the user that the meter refused the password.
    virtual void RefusePassword(const TMyCommunication &link) const;

    // Translate(key, text), or text as it is for a fixed-English tool.
    QString Text(const QString &key, const QString &text) const;
    // The Abort/Retry loop with "Reading error" or "Write error".
    bool RetryRead(const std::function<bool()> &operation) const;
    bool RetryWrite(const std::function<bool()> &operation) const;

    // The rules of the Korvel code base's service window.
    static const TEditorDialect &Korvel();

private:
    TEditorRules m_rules;
};
