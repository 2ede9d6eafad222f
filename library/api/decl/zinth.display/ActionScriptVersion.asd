@init(classes)
script {
package zinth.display {
    @cinit(constants)
    public final class ActionScriptVersion {
        @storeSlots public function ActionScriptVersion();
        public static const ACTIONSCRIPT2:uint = 2;
        public static const ACTIONSCRIPT3:uint = 3;
    }
}
}
