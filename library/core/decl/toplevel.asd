// The core block's entry script (script 8): the AS3 namespace and the classes
// every other class builds on, created in this order by its initialiser. The
// other eight scripts are in the files named after their first class.
@block(classes=41, scripts=9, nativeClasses=35);

@index(8)
script {
package {
    @noTrait public namespace AS3;
    public const AS3:*;

    [native(cls="ObjectClass", instance="ScriptObject", methods="auto", customconstruct="true")]
    @index(0)
    public dynamic class Object {}

    [native(cls="ClassClass", instance="ClassClosure", methods="auto", customconstruct="true")]
    @index(1)
    public dynamic class Class {}

    [native(cls="FunctionClass", instance="FunctionObject", methods="auto", customconstruct="true")]
    @index(2)
    public dynamic class Function {}

    [native(cls="MethodClosureClass", instance="MethodClosure", methods="auto", customconstruct="true")]
    @index(15)
    private final class MethodClosure extends Function {}

    [native(cls="NamespaceClass", instance="Namespace", methods="auto", customconstruct="true")]
    @index(3)
    public final class Namespace {}

    [native(cls="BooleanClass", instance="bool", methods="auto", customconstruct="true")]
    @index(4) @placeholder
    public final class Boolean {}

    [native(cls="NumberClass", instance="double", methods="auto", customconstruct="true")]
    @index(5) @placeholder
    public final class Number {}

    [native(cls="IntClass", instance="int32_t", methods="auto", customconstruct="true")]
    @index(6) @placeholder
    public final class int {}

    [native(cls="UIntClass", instance="uint32_t", methods="auto", customconstruct="true")]
    @index(7) @placeholder
    public final class uint {}

    [native(cls="StringClass", instance="String", methods="auto", customconstruct="true")]
    @index(8) @placeholder
    public final class String {}

    [native(cls="ArrayClass", instance="ArrayObject", methods="auto")]
    @index(9) @placeholder
    public dynamic class Array {}
}
package __AS3__.vec {
    [native(cls="VectorClass", instance="ObjectVectorObject", methods="auto")]
    @index(10) @placeholder
    public final dynamic class Vector {}

    [native(cls="ObjectVectorClass", instance="ObjectVectorObject", methods="auto")]
    @index(11) @placeholder
    internal final dynamic class Vector$object {}

    [native(cls="IntVectorClass", instance="IntVectorObject", methods="auto")]
    @index(12) @placeholder
    internal final dynamic class Vector$int {}

    [native(cls="UIntVectorClass", instance="UIntVectorObject", methods="auto")]
    @index(13) @placeholder
    internal final dynamic class Vector$uint {}

    [native(cls="DoubleVectorClass", instance="DoubleVectorObject", methods="auto")]
    @index(14) @placeholder
    internal final dynamic class Vector$double {}
}
}
