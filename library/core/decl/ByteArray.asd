// Script 7: ByteArray, then CompressionAlgorithm.
@index(7)
script {
package zinth.utils {
    [native(cls="ByteArrayClass", instance="ByteArrayObject", methods="auto")]
    @index(40) @placeholder
    public class ByteArray implements IDataInput, IDataOutput {}

    @index(39)
    public final class CompressionAlgorithm {}
}
}
