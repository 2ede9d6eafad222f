@include("api/globalization/GlobalizationClasses.h");
// The parsed view of a locale name (language, script, region, variant,
// keywords, direction) and the ranking of available locales against wanted ones.
@init(classes)
script {
package zinth.globalization {
    [native(cls="LocaleIDClass", instance="LocaleIDObject", methods="auto")]
    [Version("10.1")]
    @index(243) @api(667) @cinit(constants)
    public final class LocaleID {
        public static const DEFAULT:String = "i-default";

        public function LocaleID(name:String);
        public static native function determinePreferredLocales(want:Vector.<String>, have:Vector.<String>,
                                                                keyword:String = "userinterface"):Vector.<String>;
        private native function ctor(name:String):void;
        public native function getLanguage():String;
        public native function getRegion():String;
        public native function getScript():String;
        public native function getVariant():String;
        public native function get name():String;
        public native function isRightToLeft():Boolean;
        public native function getKeysAndValues():Object;
        public native function get lastOperationStatus():String;
    }
}
}
