// The names of the database operations a SQLError reports as failed.
@init(classes)
script {
package zinth.errors {
    @cinit(constants)
    public class SQLErrorOperation {
        @storeSlots public function SQLErrorOperation();
        public static const ANALYZE:String = "analyze";
        public static const ATTACH:String = "attach";
        public static const BEGIN:String = "begin";
        public static const COMPACT:String = "compact";
        public static const COMMIT:String = "commit";
        public static const CLOSE:String = "close";
        public static const DEANALYZE:String = "deanalyze";
        public static const DETACH:String = "detach";
        public static const EXECUTE:String = "execute";
        public static const OPEN:String = "open";
        public static const REENCRYPT:String = "reencrypt";
        public static const ROLLBACK:String = "rollback";
        public static const SCHEMA:String = "schema";
        public static const SET_SAVEPOINT:String = "setSavepoint";
        public static const RELEASE_SAVEPOINT:String = "releaseSavepoint";
        public static const ROLLBACK_TO_SAVEPOINT:String = "rollbackToSavepoint";
    }
}
}
