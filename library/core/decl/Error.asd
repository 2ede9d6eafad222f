// Script 1: Error, the eleven native error classes, then the three of zinth.errors,
// created in this order (EOFError before MemoryError, whatever their indices).
// Each class initialiser names its prototype; the script's initialiser names the
// prototypes of the three zinth.errors classes.
@index(1) @init(classes)
script {
package {
    [native(cls="ErrorClass", instance="ErrorObject", methods="auto")]
    @index(17) @cinit(constants)
    public dynamic class Error {
        public var message:*;
        public var name:*;
        private var _errorID:int;
        @placeholder public function Error(message:* = "", id:* = 0);
        public native function getStackTrace():String;
        @placeholder public function get errorID():int;

        public static const length:int = 1;
        public static final native function getErrorMessage(index:int):String;
        @placeholder public static final function throwError(type:Class, index:uint, ...rest):*;

        @placeholder @prototype function toString():String;
    }

    [native(cls="DefinitionErrorClass", instance="DefinitionErrorObject", methods="auto")]
    @index(18) @cinit(constants)
    public dynamic class DefinitionError extends Error {
        @placeholder public function DefinitionError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="EvalErrorClass", instance="EvalErrorObject", methods="auto")]
    @index(19) @cinit(constants)
    public dynamic class EvalError extends Error {
        @placeholder public function EvalError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="RangeErrorClass", instance="RangeErrorObject", methods="auto")]
    @index(20) @cinit(constants)
    public dynamic class RangeError extends Error {
        @placeholder public function RangeError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="ReferenceErrorClass", instance="ReferenceErrorObject", methods="auto")]
    @index(21) @cinit(constants)
    public dynamic class ReferenceError extends Error {
        @placeholder public function ReferenceError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="SecurityErrorClass", instance="SecurityErrorObject", methods="auto")]
    @index(22) @cinit(constants)
    public dynamic class SecurityError extends Error {
        @placeholder public function SecurityError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="SyntaxErrorClass", instance="SyntaxErrorObject", methods="auto")]
    @index(23) @cinit(constants)
    public dynamic class SyntaxError extends Error {
        @placeholder public function SyntaxError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="TypeErrorClass", instance="TypeErrorObject", methods="auto")]
    @index(24) @cinit(constants)
    public dynamic class TypeError extends Error {
        @placeholder public function TypeError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="URIErrorClass", instance="URIErrorObject", methods="auto")]
    @index(25) @cinit(constants)
    public dynamic class URIError extends Error {
        @placeholder public function URIError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="VerifyErrorClass", instance="VerifyErrorObject", methods="auto")]
    @index(26) @cinit(constants)
    public dynamic class VerifyError extends Error {
        @placeholder public function VerifyError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="UninitializedErrorClass", instance="UninitializedErrorObject", methods="auto")]
    @index(27) @cinit(constants)
    public dynamic class UninitializedError extends Error {
        @placeholder public function UninitializedError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }

    [native(cls="ArgumentErrorClass", instance="ArgumentErrorObject", methods="auto")]
    @index(28) @cinit(constants)
    public dynamic class ArgumentError extends Error {
        @placeholder public function ArgumentError(message:* = "", id:* = 0);
        public static const length:int = 1;
    }
}
package zinth.errors {
    @index(29) @cinit(constants)
    public dynamic class IOError extends Error {
        @placeholder public function IOError(message:String = "", id:int = 0);
    }

    @index(31) @cinit(constants)
    public dynamic class EOFError extends IOError {
        @placeholder public function EOFError(message:String = "", id:int = 0);
    }

    @index(30) @cinit(constants)
    public dynamic class MemoryError extends Error {
        @placeholder public function MemoryError(message:String = "", id:int = 0);
    }
}
}
