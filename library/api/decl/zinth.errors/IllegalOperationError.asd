// The error classes of the API block, created in this order; each class's
// initialiser names its prototype after the class.
@init(classes)
script {
package zinth.errors {
    @index(0)
    public dynamic class IllegalOperationError extends Error {
        public function IllegalOperationError(message:String = "", id:int = 0);
    }

    @index(1)
    public dynamic class StackOverflowError extends Error {
        public function StackOverflowError(message:String = "", id:int = 0);
    }

    @index(2)
    public dynamic class ScriptTimeoutError extends Error {
        public function ScriptTimeoutError(message:String = "", id:int = 0);
    }

    @index(3)
    public dynamic class InvalidSWFError extends Error {
        public function InvalidSWFError(message:String = "", id:int = 0);
    }
}
}
