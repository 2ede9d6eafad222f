@include("library/api/automation/AutomationClasses.h");
@init(classes)
script {
package zinth.automation {
    [ExcludeClass]
    [native(cls="ConfigurationClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(227) @cinit(constants)
    public class Configuration {
        @storeSlots public function Configuration();
        public static native function get testAutomationConfiguration():String;
    }
}
}
