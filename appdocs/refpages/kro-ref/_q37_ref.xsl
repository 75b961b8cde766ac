<?xml version="1.0" encoding="utf-8"?>
<!-- A reference page ("q37object") as HTML: its name, digest and description,
     then the arguments, inlets, outlets, messages, attributes and related
     pages that carry text. Texts still holding a generator placeholder are
     left out. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:output method="html" encoding="utf-8" />

	<xsl:template match="/q37object">
		<html><head>
			<title><xsl:choose>
				<xsl:when test="string(@title)"><xsl:value-of select="@title" /></xsl:when>
				<xsl:otherwise><xsl:value-of select="@name" /></xsl:otherwise>
			</xsl:choose></title>
			<link rel="stylesheet" href="../../_q37_common.css" type="text/css" />
		</head>
		<body class="refpage">
			<h1><xsl:value-of select="@name" /></h1>
			<p class="digest"><xsl:apply-templates select="digest/node()" /></p>
			<xsl:if test="normalize-space(description) != 'TEXT_HERE'">
				<div class="bodytext"><xsl:apply-templates select="description/node()" /></div>
			</xsl:if>
			<xsl:call-template name="section">
				<xsl:with-param name="heading">Arguments</xsl:with-param>
				<xsl:with-param name="items" select="objarglist/objarg[@name != 'OBJARG_NAME' or normalize-space(digest) != 'TEXT_HERE']" />
			</xsl:call-template>
			<xsl:call-template name="section">
				<xsl:with-param name="heading">Inlets</xsl:with-param>
				<xsl:with-param name="items" select="inletlist/inlet" />
			</xsl:call-template>
			<xsl:call-template name="section">
				<xsl:with-param name="heading">Outlets</xsl:with-param>
				<xsl:with-param name="items" select="outletlist/outlet" />
			</xsl:call-template>
			<xsl:call-template name="section">
				<xsl:with-param name="heading">Messages</xsl:with-param>
				<xsl:with-param name="items" select="methodlist/method" />
			</xsl:call-template>
			<xsl:call-template name="section">
				<xsl:with-param name="heading">Attributes</xsl:with-param>
				<xsl:with-param name="items" select="attributelist/attribute | attributelist/attribute_rgb_legacy" />
			</xsl:call-template>
			<xsl:if test="seealsolist/seealso[@name != 'bogus']">
				<div class="header2">See Also</div>
				<ul><xsl:for-each select="seealsolist/seealso[@name != 'bogus']">
					<li><a href="{@name}.kroref.xml"><xsl:value-of select="@name" /></a></li>
				</xsl:for-each></ul>
			</xsl:if>
		</body></html>
	</xsl:template>

	<!-- One list of named items with their digests and descriptions. -->
	<xsl:template name="section">
		<xsl:param name="heading" />
		<xsl:param name="items" />
		<xsl:if test="$items">
			<div class="header2"><xsl:value-of select="$heading" /></div>
			<dl><xsl:for-each select="$items">
				<dt><b><xsl:call-template name="itemname" /></b>
					<xsl:for-each select="arglist/arg">
						<xsl:text> </xsl:text><i><xsl:value-of select="@type" /></i>
					</xsl:for-each>
					<xsl:if test="@type and local-name() != 'method'">
						<xsl:text> (</xsl:text><xsl:value-of select="@type" /><xsl:text>)</xsl:text>
					</xsl:if>
				</dt>
				<dd>
					<xsl:if test="normalize-space(digest) != 'TEXT_HERE'"><xsl:apply-templates select="digest/node()" /></xsl:if>
					<xsl:if test="description and normalize-space(description) != 'TEXT_HERE'">
						<div class="bodytext"><xsl:apply-templates select="description/node()" /></div>
					</xsl:if>
				</dd>
			</xsl:for-each></dl>
		</xsl:if>
	</xsl:template>

	<xsl:template name="itemname">
		<xsl:choose>
			<xsl:when test="self::inlet or self::outlet">
				<xsl:value-of select="@id" />
				<xsl:if test="@name != 'INLET_NAME' and @name != 'OUTLET_NAME'">
					<xsl:text> </xsl:text><xsl:value-of select="@name" />
				</xsl:if>
			</xsl:when>
			<xsl:otherwise><xsl:value-of select="@name" /></xsl:otherwise>
		</xsl:choose>
	</xsl:template>

	<!-- Markup inside texts. -->
	<xsl:template match="p"><p><xsl:apply-templates /></p></xsl:template>
	<xsl:template match="br"><br /></xsl:template>
	<xsl:template match="b"><b><xsl:apply-templates /></b></xsl:template>
	<xsl:template match="i"><i><xsl:apply-templates /></i></xsl:template>
	<xsl:template match="o | m | at"><span class="{local-name()}"><xsl:apply-templates /></span></xsl:template>
	<xsl:template match="link[@type = 'refpage']"><a href="{@name}.kroref.xml"><xsl:apply-templates /></a></xsl:template>
	<xsl:template match="link[@type = 'vignette']"><a href="../../vignettes/{@module}/{@name}.krovig.xml"><xsl:apply-templates /></a></xsl:template>
	<xsl:template match="link"><xsl:apply-templates /></xsl:template>
</xsl:stylesheet>
