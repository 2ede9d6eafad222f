// The lines the core player answers for the classic model (the virtual
// lines of ClassicPlayer: security contexts and domains, calls, timeline
// properties, level roots, paths, bound text fields, shared objects).
// Each group names the folder that defines it.
#pragma once

#include "player/classic/natives/ExternalScriptHost.h"
#include "player/core/answers/FoundationAnswers.h"

class CoreClassicAnswers : public CoreFoundationAnswers {
public:
    using CoreFoundationAnswers::CoreFoundationAnswers;
    // Overloads declared below this part (or by the services it answers)
    // stay callable beside the lines declared here.
    using CoreClassicPart::callFunction;
    using CoreClassicPart::buildTargetPath;
    using CoreClassicPart::getCurrentRoot;
    using CoreSecurityPart::parseLevelTarget;

    // ---- answered inline from the player's state
    SecurityContext* currentSecurityContext() const override { return m_activeSecurityContext; }
    // The container that embeds the player (ExternalInterface): none on this
    // platform, whose null host answers nothing; an embedding shell or a
    // test installs its own (not owned, kept until replaced).
    ExternalScriptHost* platformHost() const { return m_platformHost ? m_platformHost : ExternalScriptHost::nullHost(); }
    void setPlatformHost(ExternalScriptHost* host) { m_platformHost = host; }
    ExternalScriptHost* scriptHost() override { return platformHost(); }
    // The player's callback registry, made on first use.
    ExternalInterfaceGlobalData* externalInterfaceState() { return getExternalInterfaceData(); }

    // ---- CorePlayer.cpp
    int propertyIndexByName(ScriptAtom name) override;
    int rootMovieVersion() const override;
    bool mainMovieIsVersion8OrLater() const override;
    bool runningActionContextIsLegacy() const override;
    bool rootMovieMatchesNamesExactly() const override;
    ScriptThread* rootTimeline() override;

    // ---- classic/
    bool callFunctionFromTimeline(ScriptThread* timeline, ScriptObject* thisObject, ScriptAtom methodName,
                                  ScriptObject* function, int argc, bool construct) override;
    void runWithQuietAccessChecks(void (*body)(void*), void* arg) override;
    // Whether the timeline belongs to a movie.
    bool timelineHasMovieLink(ScriptThread* timeline) override;
    bool callFunction(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function, int argc, bool construct) override;
    void callFunctionAndRunActions(ScriptObject* thisObject, ScriptAtom methodName, ScriptObject* function, int argc, bool construct) override;
    bool callMethodByName(ScriptObject* object, const char* name, int argc) override;
    void scriptStuckNotice(int code) override;
    ScriptObject* defaultScopeObject() override;
    void setNumericProperty(ScriptThread* timeline, int index, double value) override;
    void setNameProperty(ScriptThread* timeline, ScriptAtom name) override;
    void getCurrentRoot(ScriptThread* hint, SObject** root, SObject** levelRoot) override;
    bool getMember(ScriptObject* obj, ScriptAtom name, ScriptAtom* out, bool exact) override;
    bool timelineHasLevelRecord(ScriptThread* timeline) override;
    bool timelineHasBehaviors(ScriptThread* timeline) override;
    ScriptObject* timelineQueuedProperties(ScriptThread* timeline) override;
    void clearTimelineQueuedProperties(ScriptThread* timeline) override;
    void newNativeFunction(uint32_t classId, uint32_t methodIndex, bool withPrototype, RCScriptAtom* result) override;
    char* buildTargetPath(ScriptThread* timeline, char separator) override;

    // ---- input/
    void setFocusRectProperty(ScriptThread* timeline, int state) override;
    void refreshFocusedTextSelection() override;

    // ---- loading/
    void runInSecurityContextScope(SecurityContext* context, void (*body)(void*), void* arg) override;
    void runWithActiveSecurityContextCleared(void (*body)(void*), void* arg) override;

    // ---- security/
    int securityContextVersion(SecurityContext* context) const override;
    bool isSameSecurityDomain(SecurityContext* current, SecurityContext* own) const override;
    bool canAccessObject(ScriptObject* obj, int mode) override;
    bool canAccessContext(SecurityContext* context, SecurityContext* other, int mode) override;
    const char* securityContextUrl(SecurityContext* context) override;
    SecurityContext* createHolderSecurityContext(ScriptThread* holder) override;
    ScriptObject* domainGlobalObject(SecurityContext* context) override;
    void setDomainGlobalObject(SecurityContext* context, ScriptObject* global) override;
    bool securityContextDomainFlag(SecurityContext* context) override;
    int32_t parseLevelTarget(const char* text) override;
    int32_t findPathSeparator(const char* name) override;
    ClassicNativeHandler privateBytesAccessor() override;

    // ---- globals/
    void buildCapabilitiesQuery() override;

    // ---- script/
    void doActions(int flag) override;
    ScriptObject* registeredClassFor(ScriptThread* timeline) override;
    void runConstructEvent(ScriptThread* timeline) override;
    ClassicNativeHandler netConnectionConstructor() override;

    // ---- render/
    void setQualityProperty(const char* text) override;

    // ---- text/
    char* buildVariablePath(ScriptThread* timeline, ScriptAtom name) override;
    void parseEditTextHtml(RichEdit* field, const char* text, int flag) override;
    void setEditTextScrollV(RichEdit* field, int32_t line) override;
    void markEditTextDirty(RichEdit* field) override;
    RichEdit* nextEditTextOfName(RichEdit* field) override;
    bool editTextNodeIsLive(RichEdit* field) override;
    void setEditTextPendingChange(RichEdit* field, uint8_t value) override;
    // the TextField, TextFormat and StyleSheet natives over the fields'
    // engines and nodes; a field without a node for measuring text in a
    // format (CorePlayerRichEdit.cpp; the caller deletes it).
    ClassicTextServices* textServices() override;

    // ---- tick/
    SObject* levelRootNode(int32_t level) override;
    ScriptThread* createGlobalsHolder() override;
    void deleteGlobalsHolder(ScriptThread* holder) override;

    // ---- answered as an idle player until their owners land (CorePlayerIdle.cpp)
    ClassicNativeHandler sharedObjectConstructor() override;
    bool deleteSharedObjectProperty(ScriptObject* obj, ScriptAtom name) override;
    void releaseSharedObjectLink(ScriptObject* obj, void* link) override;
    void noteSharedObjectChanging(ScriptObject* obj) override;
    void noteSharedElementStored(ScriptObject* obj, ScriptAtom name) override;
    void noteSharedDataSet(ScriptObject* obj, ScriptAtom name) override;

private:
    ExternalScriptHost* m_platformHost = nullptr;
};
