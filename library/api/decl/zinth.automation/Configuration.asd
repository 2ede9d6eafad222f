@init(classes)
script {
package zinth.automation {
    [ExcludeClass]
    [native(cls="ConfigurationClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(227) @cinit(constants) @placeholder(bodies)
    public class Configuration {
        public function Configuration();
        public static native function get testAutomationConfiguration():String;
    }
}
}
